#include "child_process.h"

#include <windows.h>

namespace qvbtest {

namespace {

// The quoting that CommandLineToArgvW and the C runtime undo: backslashes count only in front
// of a quote, where each must be doubled, and the quote itself is escaped.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

}  // namespace

TChildProcess::~TChildProcess() {
    if (process != 0) CloseHandle(reinterpret_cast<HANDLE>(process));
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments, int showCommand) {
    if (process != 0) return false;
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) commandLine += " " + QuoteArgument(argument);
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

}  // namespace qvbtest
