#include "platform/child_process.h"

#include <windows.h>

namespace platform {

TChildProcess::~TChildProcess() {
    if (process != 0) CloseHandle(reinterpret_cast<HANDLE>(process));
}

bool TChildProcess::Start(const std::string& program, const std::string& parameters, int showCommand) {
    if (process != 0) return false;
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::string commandLine = "\"" + program + "\"";
    if (!parameters.empty()) commandLine += " " + parameters;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return false;
    CloseHandle(info.hThread);
    process = reinterpret_cast<std::uintptr_t>(info.hProcess);
    id = info.dwProcessId;
    return true;
}

bool TChildProcess::Wait(unsigned limitMs, int& status) {
    if (!ended) {
        if (process == 0) return false;
        if (WaitForSingleObject(reinterpret_cast<HANDLE>(process), limitMs) != WAIT_OBJECT_0) return false;
        DWORD code = 0;
        GetExitCodeProcess(reinterpret_cast<HANDLE>(process), &code);
        ended = true;
        endStatus = static_cast<int>(code);
    }
    status = endStatus;
    return true;
}

void TChildProcess::Kill() {
    if (process != 0 && !ended) TerminateProcess(reinterpret_cast<HANDLE>(process), 255);
}

}  // namespace platform
