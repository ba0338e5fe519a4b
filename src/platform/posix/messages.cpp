#include "platform/messages.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

namespace platform {

bool PostArmingMessage(std::uintptr_t window) {
    // kill() reads 0 as "my process group" and -1 as "every process I may signal": a handle
    // that is not a plain positive process id must never reach it.
    if (window == 0 || window > static_cast<std::uintptr_t>(INT_MAX)) return false;
    return kill(static_cast<pid_t>(window), SIGUSR1) == 0;
}

namespace {

// A signal handler may only touch lock-free atomics.
std::atomic<int> armingSignals{0};

void CountArmingSignal(int) { armingSignals.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

struct ArmingListener::State {
    struct sigaction previous {};
    int startCount = 0;
};

ArmingListener::ArmingListener() : state_(std::make_unique<State>()) {
    state_->startCount = armingSignals.load();
    struct sigaction action {};
    action.sa_handler = CountArmingSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted calls: the signal may land on any thread of the process, in the
    // middle of a read or a wait that knows nothing of it.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGUSR1, &action, &state_->previous) == 0) window_ = static_cast<std::uintptr_t>(getpid());
}

ArmingListener::~ArmingListener() {
    if (window_ != 0) sigaction(SIGUSR1, &state_->previous, nullptr);
}

int ArmingListener::Received() const { return armingSignals.load() - state_->startCount; }

bool ArmingListener::Wait(unsigned limitMs) {
    if (window_ == 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (Received() == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace platform
