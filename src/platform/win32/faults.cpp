#include "platform/faults.h"

#include <windows.h>

#include <csignal>
#include <exception>

namespace platform {

namespace {

int faultStatus = 1;
HMODULE ownImage = nullptr;
// The C runtime DLL the program's code calls for its string and memory functions: a fault in
// one of those is a fault of the caller's.
HMODULE runtimeImage = nullptr;

[[noreturn]] void EndNow() {
    // TerminateProcess, not ExitProcess: no DLL and no static object of a process in an
    // unknown state gets to run code on the way out, and nothing waits for a lock held by the
    // thread that faulted.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(faultStatus));
    for (;;) {
    }
}

bool IsHardwareFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            return true;
        default:
            return false;
    }
}

// Called for every exception before any frame's handler, so before the handler of a window
// callback that would swallow it. Only faults of the program's own code end it here: its code
// never handles a fault on purpose, while a system DLL may probe memory and handle the fault
// it gets.
LONG CALLBACK OnFirstChance(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record == nullptr || !IsHardwareFault(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(record->ExceptionAddress), &module) ||
        (module != ownImage && module != runtimeImage))
        return EXCEPTION_CONTINUE_SEARCH;
    EndNow();
}

// Whatever nothing handled, in any thread: instead of the system's crash reporting.
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS*) { EndNow(); }

void OnAbort(int) { EndNow(); }

}  // namespace

void EndProcessOnFault(int status) {
    faultStatus = status;
    ownImage = GetModuleHandleA(nullptr);
    runtimeImage = GetModuleHandleA("msvcrt.dll");
    // No "program has stopped working" box for a fault that gets past the handlers.
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    AddVectoredExceptionHandler(1, OnFirstChance);
    SetUnhandledExceptionFilter(OnUnhandled);
    // The C runtime's abort() would end the process with status 3, which means something else
    // to the launcher's callers.
    std::signal(SIGABRT, OnAbort);
    std::set_terminate([] { EndNow(); });
}

}  // namespace platform
