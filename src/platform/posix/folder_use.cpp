#include "platform/folder_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/posix/folder_listings.h"

namespace platform {

namespace {

// The target of a /proc link, "" when it cannot be read (another user's process, one that has
// ended meanwhile).
std::string LinkTarget(const std::string& link) {
    char buffer[4096];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return std::string();
    return std::string(buffer, static_cast<std::size_t>(length));
}

// A deleted file's link reads "<path> (deleted)"; the path still tells where it was.
bool LiesAtOrBelow(std::string target, const std::string& folder) {
    static const std::string kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        target.resize(target.size() - kDeleted.size());
    return target == folder || (target.size() > folder.size() && target.compare(0, folder.size(), folder) == 0 &&
                                target[folder.size()] == '/');
}

bool IsNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
    return true;
}

bool AnyOpenFileBelow(const std::string& process, const std::string& folder) {
    DIR* fds = opendir((process + "/fd").c_str());
    if (fds == nullptr) return false;
    bool found = false;
    while (dirent* fd = readdir(fds)) {
        if (!IsNumber(fd->d_name)) continue;
        if (LiesAtOrBelow(LinkTarget(process + "/fd/" + fd->d_name), folder)) {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}

}  // namespace

bool IsFolderInUse(const std::string& folder) {
    std::string host = ToHostPath(folder);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    // Links name the real path: a folder reached through a link of its own is compared by
    // where it really lies.
    char real[4096];
    if (realpath(host.c_str(), real) != nullptr) host = real;

    DIR* processes = opendir("/proc");
    // Without /proc nothing can be told: take the folder for used, so it is kept.
    if (processes == nullptr) return true;
    bool used = false;
    while (dirent* entry = readdir(processes)) {
        if (!IsNumber(entry->d_name)) continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        if (LiesAtOrBelow(LinkTarget(process + "/cwd"), host) || LiesAtOrBelow(LinkTarget(process + "/exe"), host) ||
            AnyOpenFileBelow(process, host)) {
            used = true;
            break;
        }
    }
    closedir(processes);
    return used;
}

bool FolderLock::Take(const std::string& path, bool create) {
    Release();
    const std::string host = ToHostPath(path);
    if (host.empty()) return false;
    // Closed at exec: the runtime the launcher starts is judged by what it uses in the
    // folder (IsFolderInUse), not by a lock it never asked for.
    const int flags = create ? (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC) : (O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int fd = open(host.c_str(), flags, 0600);
    if (fd < 0) return false;
    if (create) NoteEntryCreated(host);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    handle_ = fd;
    path_ = path;
    return true;
}

void FolderLock::Release() {
    if (handle_ == -1) return;
    close(static_cast<int>(handle_));
    handle_ = -1;
    path_.clear();
}

}  // namespace platform
