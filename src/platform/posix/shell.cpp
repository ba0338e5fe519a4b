#include "platform/shell.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/host_entries.h"

namespace platform {

namespace {

// Remembers the first failure; the removal goes on with the other entries, as the shell does.
struct Outcome {
    int firstError = 0;
    void Fail(int error) {
        if (firstError == 0) firstError = error != 0 ? error : EIO;
    }
};

// type: the entry's kind as its folder's listing gives it (DT_UNKNOWN: not known).
void RemoveEntryAt(int parent, const char* name, unsigned char type, Outcome& outcome);

// Removes everything inside the open folder folderFd.
void RemoveContents(int folderFd, Outcome& outcome) {
    // The names are read first and removed afterwards: a folder changed while it is being read
    // may report entries twice or not at all.
    std::vector<std::pair<std::string, unsigned char>> names;
    {
        const int listFd = dup(folderFd);
        if (listFd < 0) {
            outcome.Fail(errno);
            return;
        }
        DirectoryStream dir(fdopendir(listFd));
        if (dir.Get() == nullptr) {
            outcome.Fail(errno);
            close(listFd);
            return;
        }
        while (dirent* entry = readdir(dir.Get())) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name, entry->d_type);
        }
    }
    for (const auto& [name, type] : names) RemoveEntryAt(folderFd, name.c_str(), type, outcome);
}

// Removes the entry name of the folder parent (AT_FDCWD: a path of the current folder). Every
// step is taken relative to an open folder and without following a symbolic link, so a link is
// removed as a link and a folder swapped for a link meanwhile is never entered.
void RemoveEntryAt(int parent, const char* name, unsigned char type, Outcome& outcome) {
    // A file or a link, as the folder's listing says, goes without a look of its own: unlinking
    // never follows a link, and an entry that became a folder meanwhile refuses it (EISDIR,
    // or EPERM where the system says so) and is looked at below as any other.
    if (type == DT_REG || type == DT_LNK) {
        if (unlinkat(parent, name, 0) == 0) return;
        if (errno != EISDIR && errno != EPERM) {
            outcome.Fail(errno);
            return;
        }
    }
    struct stat status {};
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.Fail(errno);
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        if (unlinkat(parent, name, 0) != 0) outcome.Fail(errno);
        return;
    }
    {
        Descriptor folder(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() < 0) {
            outcome.Fail(errno);
            return;
        }
        RemoveContents(folder.Get(), outcome);
    }
    if (unlinkat(parent, name, AT_REMOVEDIR) != 0) outcome.Fail(errno);
}

}  // namespace

int RunShellFileOperation(const ShellFileRequest& request) {
    if (request.operation != kShellDelete) return EINVAL;
    // The same double-NUL guard as the shell's own list: never read past the buffer.
    char source[kShellSourceRoom];
    std::memcpy(source, request.source, sizeof source);
    source[kShellSourceRoom - 2] = '\0';
    source[kShellSourceRoom - 1] = '\0';

    Outcome outcome;
    for (const char* path = source; *path != '\0'; path += std::strlen(path) + 1) {
        std::string host = ToHostPath(path);
        // A trailing separator would make the last step act on what a link at the end points to.
        while (host.size() > 1 && host.back() == '/') host.pop_back();
        if (host.empty()) {
            outcome.Fail(ENOENT);
            continue;
        }
        RemoveEntryAt(AT_FDCWD, host.c_str(), DT_UNKNOWN, outcome);
    }
    // Whole trees went, folders and all: no kept listing below them can be trusted.
    ForgetFolderListings();
    return outcome.firstError;
}

}  // namespace platform
