#include "platform/interrupt.h"

#include <signal.h>

namespace platform {

namespace {

// Written only by the handler, read by the loops: a lock-free signal-safe value.
volatile sig_atomic_t caughtSignal = 0;

void OnSignal(int signal) { caughtSignal = signal; }

}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked on a slow device returns, and the loop sees the flag.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return caughtSignal != 0; }

void EndAsInterrupted() {
    const int signal = caughtSignal;
    if (signal == 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

}  // namespace platform
