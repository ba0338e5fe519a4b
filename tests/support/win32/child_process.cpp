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
    // Redirected streams: inheritable handles of files made anew, and the NUL device as input.
    HANDLE streams[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    const auto closeStreams = [&streams] {
        for (HANDLE& stream : streams)
            if (stream != INVALID_HANDLE_VALUE) CloseHandle(stream);
    };
    const bool redirected = !outputPath.empty();
    if (redirected) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        streams[0] = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        streams[1] = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        streams[2] = CreateFileA(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        for (HANDLE stream : streams)
            if (stream == INVALID_HANDLE_VALUE) {
                startError = GetLastError();
                closeStreams();
                return false;
            }
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = streams[0];
        startup.hStdOutput = streams[1];
        startup.hStdError = streams[2];
    }
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, redirected ? TRUE : FALSE,
                                        0, nullptr, nullptr, &startup, &info);
    startError = started ? 0 : GetLastError();
    closeStreams();
    if (!started) return false;
    CloseHandle(info.hThread);
    process = reinterpret_cast<std::uintptr_t>(info.hProcess);
    id = info.dwProcessId;
    return true;
}

void TChildProcess::RedirectOutput(const std::string& outPath, const std::string& errPath) {
    outputPath = outPath;
    errorPath = errPath;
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
