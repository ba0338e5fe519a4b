// A look at another program's window from outside, as a user or an accessibility tool would
// see it: for tests and for the demo, never used by the launcher itself.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct TWindowDescription {
    bool exists = false;
    std::string className;   // "#32770" for a dialog
    std::string caption;
    bool visible = false;
    std::uint32_t processId = 0;
    // The child control asked for by id.
    bool hasControl = false;
    std::string controlClass;
    bool controlVisible = false;
    int controlPosition = -1;  // PBM_GETPOS when it is a progress bar
    // Top-level windows of the window's process that are visible, the window itself included.
    int visibleWindowsOfProcess = 0;
};

// Describes window and its control controlId. False when no such window exists. On the host
// port a window is a process id: only exists and processId are filled.
bool DescribeWindow(std::uintptr_t window, int controlId, TWindowDescription& out);

// Waits until the thread that owns window handles messages (a message sent to it has been
// answered), at most limitMs. A program that is still inside its start-up answers only once
// its message loop runs. On the host port: true while the process exists.
bool WaitForWindowIdle(std::uintptr_t window, unsigned limitMs);

// Posts WM_TIMER with this timer id to window, as if one of its timers had fired (a timer
// message carries no proof of its origin). The host port has no way to deliver one from
// outside: false.
bool PostTimerMessage(std::uintptr_t window, unsigned timerId);

}  // namespace platform
