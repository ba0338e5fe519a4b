// A program started and waited for by whoever started it: the tests that run a title as a user
// would and watch how it ends. (The launcher itself never waits for what it starts; see
// platform/launch.h.) Only the tests start programs this way, so it belongs to their support,
// with a backend for each system beside the others in win32/ and posix/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvbtest {

class TChildProcess {
public:
    TChildProcess() = default;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    // Lets go of the process without ending it.
    ~TChildProcess();

    // Starts program (a system path) with these arguments, in the starter's current folder and
    // environment, asked to show its main window with showCommand (ui.h) as a desktop shell
    // would ask (STARTUPINFO). On Windows the arguments are joined into one command line,
    // quoted so that the C runtime's parsing gives them back unchanged. On the host port they
    // are the argument vector, and the show command means nothing.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, int showCommand);

    // Sends the next Start's standard output and error to these files (system paths, made anew)
    // and gives it no input, as a shell's "<NUL >out 2>err" would, without a shell between:
    // Wine's cmd reports any failed start as "not recognized" (status 9009), which hides why.
    void RedirectOutput(const std::string& outPath, const std::string& errPath);
    // The system's error code of a Start that failed (0 after one that worked).
    std::uint32_t StartError() const { return startError; }

    // True, with the exit status, once the process has ended; false when it still runs after
    // limitMs. The limit only keeps a hanging program from hanging its starter.
    bool Wait(unsigned limitMs, int& status);
    // Ends the process at once (for a starter that gives up on it).
    void Kill();

    std::uint32_t Id() const { return id; }

private:
    std::uintptr_t process = 0;  // the process handle on Windows; unused on the host port
    std::uint32_t id = 0;
    bool ended = false;
    int endStatus = 0;
    std::string outputPath, errorPath;
    std::uint32_t startError = 0;
};

}  // namespace qvbtest
