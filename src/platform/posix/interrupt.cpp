#include "platform/interrupt.h"

#include <signal.h>

namespace platform {

namespace {

// Written only by the handler, read by the loops: a lock-free signal-safe value.
volatile sig_atomic_t caughtSignal = 0;

void OnSignal(int signal) { caughtSignal = signal; }

// What the two signals did before they were caught (a program started in the background by a
// shell ignores SIGINT, and must go on ignoring it).
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};
bool caught = false;

}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked on a slow device returns, and the loop sees the flag.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, caught ? nullptr : &previousInterrupt);
    sigaction(SIGTERM, &action, caught ? nullptr : &previousTerminate);
    caught = true;
}

void StopCatchingInterrupts() {
    if (!caught) return;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    caught = false;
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
