#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

// The console calls the handler on a thread of its own.
std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupted = true;
    // Handled: the process goes on, cleans up and then ends itself.
    return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void StopCatchingInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

bool InterruptRequested() { return interrupted; }

void EndAsInterrupted() {
    if (!interrupted) return;
    // What a console program ended by Ctrl-C reports (STATUS_CONTROL_C_EXIT).
    ExitProcess(0xC000013Au);
}

}  // namespace platform
