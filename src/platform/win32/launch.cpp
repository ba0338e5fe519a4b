#include "platform/launch.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <thread>

namespace platform {

bool ShellOpen(const std::string& program, const std::string& parameters, const std::string& folder) {
    // No owner window: the launcher's progress dialog disappears right after the start, and an
    // owned window would go with it. The shell returns at once; results of 32 and below are
    // its error codes (file not found, access denied, no association...).
    HINSTANCE result = ShellExecuteA(nullptr, "open", program.c_str(), parameters.c_str(),
                                     folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

namespace {

// The job that holds the watched tree, with the completion port its notifications go to.
// Made once per process and never closed: closing the last handle of a job would not end its
// processes, but the watch needs it for as long as any of them runs.
struct Watch {
    HANDLE job = nullptr;
    HANDLE port = nullptr;
    bool callerInJob = false;
};

bool MakeWatch(Watch& watch) {
    watch.job = CreateJobObjectA(nullptr, nullptr);
    if (watch.job == nullptr) return false;
    watch.port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (watch.port == nullptr) return false;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
    association.CompletionKey = watch.job;
    association.CompletionPort = watch.port;
    if (!SetInformationJobObject(watch.job, JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association))
        return false;
    // Children are put into their parent's job as they are created, so joining it first means
    // nothing the program starts can be missed. Windows 8 and later nest a job inside one the
    // caller may already be in (a console, a scheduler); older systems refuse.
    watch.callerInJob = AssignProcessToJobObject(watch.job, GetCurrentProcess()) != FALSE;
    return true;
}

DWORD ActiveProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr))
        return MAXDWORD;
    return accounting.ActiveProcesses;
}

constexpr DWORD kRecheckMs = 1000;

// Waits on the job's notifications until no process but the caller is left in it, then tells
// the window. Exit notifications are queued in the port from the first one on, so one that came
// before this thread runs is not lost; the count is asked again after each of them.
void WatchJob(Watch watch, HANDLE program, HWND window) {
    const DWORD alone = watch.callerInJob ? 1 : 0;
    for (;;) {
        if (WaitForSingleObject(program, 0) == WAIT_OBJECT_0 && ActiveProcesses(watch.job) <= alone) break;
        DWORD code = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        // A bounded wait: a program that could not join the job sends no notification, and a
        // second watch in the same process may take this one's.
        if (!GetQueuedCompletionStatus(watch.port, &code, &key, &detail, kRecheckMs) && detail == nullptr &&
            GetLastError() != WAIT_TIMEOUT) {
            // The port itself failed: fall back to the program alone.
            WaitForSingleObject(program, INFINITE);
            break;
        }
    }
    CloseHandle(program);
    PostMessageA(window, kProgramsEndedMessage, 0, 0);
}

}  // namespace

ShellStart ShellOpenWatched(const std::string& program, const std::string& parameters, const std::string& folder,
                            std::uintptr_t notifyWindow) {
    static Watch watch;
    static const bool watching = MakeWatch(watch);

    SHELLEXECUTEINFOA request{};
    request.cbSize = sizeof request;
    // NOCLOSEPROCESS hands over the started process; NO_UI keeps the shell's error boxes away,
    // as the launcher shows no message box; NOASYNC lets the start finish before this returns.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    request.hwnd = nullptr;
    request.lpVerb = "open";
    request.lpFile = program.c_str();
    request.lpParameters = parameters.c_str();
    request.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&request) || reinterpret_cast<std::intptr_t>(request.hInstApp) <= 32) {
        if (request.hProcess != nullptr) CloseHandle(request.hProcess);
        return ShellStart::Failed;
    }
    if (request.hProcess == nullptr || notifyWindow == 0) return ShellStart::Unwatched;
    if (!watching) {
        CloseHandle(request.hProcess);
        return ShellStart::Unwatched;
    }
    // Without the caller in the job, the program joins it now; a child it started in the
    // moment before would escape the watch, which is the best an older system allows. When even
    // that fails the program alone is watched.
    if (!watch.callerInJob) AssignProcessToJobObject(watch.job, request.hProcess);
    std::thread(WatchJob, watch, request.hProcess, reinterpret_cast<HWND>(notifyWindow)).detach();
    return ShellStart::Watched;
}

}  // namespace platform
