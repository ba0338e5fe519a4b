#include "window_probe.h"

#include <signal.h>

#include <cerrno>
#include <climits>

namespace qvbtest {

namespace {

// Signal 0 asks only whether the process exists (EPERM: it does, but belongs to another user).
bool ProcessExists(std::uintptr_t window) {
    if (window == 0 || window > static_cast<std::uintptr_t>(INT_MAX)) return false;
    return kill(static_cast<pid_t>(window), 0) == 0 || errno == EPERM;
}

}  // namespace

bool DescribeWindow(std::uintptr_t window, int, TWindowDescription& out) {
    out = TWindowDescription{};
    if (!ProcessExists(window)) return false;
    out.exists = true;
    out.processId = static_cast<std::uint32_t>(window);
    return true;
}

bool WaitForWindowIdle(std::uintptr_t window, unsigned) { return ProcessExists(window); }

bool PostTimerMessage(std::uintptr_t, unsigned) { return false; }

std::uintptr_t FindVisibleWindowOfProgram(const std::string&, const std::string&) { return 0; }

bool PostCloseMessage(std::uintptr_t) { return false; }

bool DescribeIconResource(const std::string&, const std::string&, std::vector<TIconImage>& images) {
    images.clear();
    return false;
}

bool DescribeDialogResource(const std::string&, int, TDialogTemplate& out) {
    out = TDialogTemplate{};
    return false;
}

}  // namespace qvbtest
