#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/paths.h"

extern char** environ;

namespace qvbtest {

TChildProcess::~TChildProcess() {
    // A process that ended is collected here, so none is left a zombie.
    if (id != 0 && !ended) {
        int status = 0;
        waitpid(static_cast<pid_t>(id), &status, WNOHANG);
    }
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments, int) {
    if (id != 0) return false;
    std::vector<std::string> texts;
    texts.push_back(platform::ToHostPath(program));
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, platform::ToHostPath(outputPath).c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, platform::ToHostPath(errorPath).c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t child = 0;
    const int failed = posix_spawn(&child, texts[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    startError = static_cast<std::uint32_t>(failed);
    if (failed != 0) return false;
    id = static_cast<std::uint32_t>(child);
    return true;
}

void TChildProcess::RedirectOutput(const std::string& outPath, const std::string& errPath) {
    outputPath = outPath;
    errorPath = errPath;
}

bool TChildProcess::Wait(unsigned limitMs, int& status) {
    if (!ended) {
        if (id == 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            int raw = 0;
            const pid_t got = waitpid(static_cast<pid_t>(id), &raw, WNOHANG);
            if (got == static_cast<pid_t>(id)) {
                ended = true;
                endStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
                break;
            }
            if (got < 0 && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    status = endStatus;
    return true;
}

void TChildProcess::Kill() {
    if (id != 0 && !ended) kill(static_cast<pid_t>(id), SIGKILL);
}

}  // namespace qvbtest
