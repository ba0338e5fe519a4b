#include "platform/launch.h"

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/paths.h"
#include "platform/posix/posted_messages.h"

extern char** environ;

namespace platform {

namespace {

// The launcher keeps running after the start and never asks how the program ended, so a
// watcher collects the exit status; otherwise every started program would stay a zombie for
// the launcher's whole life.
void ReapWhenDone(pid_t child) {
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Owns the spawn's file actions so that they are destroyed on every way out.
class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    bool Ok() const { return ok_; }
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

}  // namespace

namespace {
// The start itself, shared by both kinds: the child's id, or 0 when nothing was started.
pid_t Spawn(const std::string& program, const std::string& parameters, const std::string& folder);
}  // namespace

bool ShellOpen(const std::string& program, const std::string& parameters, const std::string& folder) {
    const pid_t child = Spawn(program, parameters, folder);
    if (child == 0) return false;
    ReapWhenDone(child);
    return true;
}

ShellStart ShellOpenWatched(const std::string& program, const std::string& parameters, const std::string& folder,
                            std::uintptr_t notifyWindow) {
    // Orphans among the program's descendants come to this process instead of init, so that
    // the wait below sees a helper that outlives the program. Set before the start, so no
    // descendant can be orphaned earlier.
    static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    const pid_t child = Spawn(program, parameters, folder);
    if (child == 0) return ShellStart::Failed;
    if (notifyWindow == 0) {
        ReapWhenDone(child);
        return ShellStart::Unwatched;
    }
    std::thread([child, notifyWindow] {
        // Without the subreaper, only the program itself can be waited for.
        if (!subreaper) {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        } else {
            // Every child that ends is collected, until there is none: then the program and
            // all its descendants are gone.
            for (;;) {
                int status = 0;
                if (waitpid(-1, &status, 0) < 0 && errno != EINTR) break;
            }
        }
        posix::PostToLoop(notifyWindow, kProgramsEndedMessage);
    }).detach();
    return ShellStart::Watched;
}

namespace {
pid_t Spawn(const std::string& program, const std::string& parameters, const std::string& folder) {
    const std::string hostProgram = ToHostPath(program);
    const std::string hostFolder = ToHostPath(folder);

    // Unpacked files carry no mode bits; Windows runs any .exe it may read, so the owner gets
    // the execute right here. A missing file fails, as the shell's "file not found" would.
    struct stat info {};
    if (stat(hostProgram.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    if ((info.st_mode & S_IXUSR) == 0 && chmod(hostProgram.c_str(), info.st_mode | S_IXUSR) != 0) return 0;

    SpawnActions actions;
    if (!actions.Ok()) return 0;
    // The current folder is set in the child only, between fork and exec; the launcher's own
    // current folder stays as it is.
    if (!hostFolder.empty() && posix_spawn_file_actions_addchdir_np(actions.Get(), hostFolder.c_str()) != 0)
        return 0;

    // One argument, the parameter string as it stands: Windows hands a program its command line
    // as one text, and the runtime parses it itself.
    std::string argument0 = hostProgram;
    std::string argument1 = parameters;
    char* argv[] = {argument0.data(), argument1.data(), nullptr};

    pid_t child = 0;
    // glibc reports a failed exec (and a failed chdir) as the result of posix_spawn itself.
    if (posix_spawn(&child, hostProgram.c_str(), actions.Get(), nullptr, argv, environ) != 0) return 0;
    return child;
}

}  // namespace

}  // namespace platform
