#include "platform/tree_walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/host_entries.h"

namespace platform {

namespace {

FileIdentity IdentityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.node = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

InputFacts Unreadable(int error) {
    InputFacts facts;
    facts.kind = InputKind::Unreadable;
    facts.error = error;
    return facts;
}

// The facts of a plain file that stat described; readable decided by the caller.
InputFacts FileFacts(const struct stat& info, std::string openName) {
    InputFacts facts;
    facts.kind = InputKind::File;
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.timeKnown = DosTimeOfHostTime(info.st_mtim.tv_sec, facts.dosTime);
    if (!facts.timeKnown) facts.dosTime = 0;
    facts.identity = IdentityOfStat(info);
    facts.openName = std::move(openName);
    return facts;
}

// stat of a Windows path's host name: as spelled first, which is what nearly every input is,
// and only when nothing has that name the case-resolved one (ToHostPath). host receives the
// name that was looked at.
int StatInput(const std::string& path, std::string& host, struct stat& info) {
    host = SpelledHostPath(path);
    if (host.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (stat(host.c_str(), &info) == 0) return 0;
    if (errno != ENOENT && errno != ENOTDIR) return -1;
    const int error = errno;
    const std::string resolved = ToHostPath(path);
    if (resolved == host) {
        errno = error;
        return -1;
    }
    host = resolved;
    return stat(host.c_str(), &info);
}

FileHandle OpenForReading(int folder, const char* name) {
    int fd;
    do {
        fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

InputFacts InspectInput(const std::string& path) {
    std::string host;
    struct stat info;
    if (StatInput(path, host, info) != 0) {
        const int error = errno;
        // A name that is there but leads nowhere (a dangling link, a loop of links) is an
        // entry that cannot be opened; one that is not there at all is missing.
        struct stat own;
        if (host.empty() || lstat(host.c_str(), &own) != 0) return InputFacts{};
        return Unreadable(error);
    }
    if (S_ISDIR(info.st_mode)) {
        struct stat own;
        // OpenFile refuses a link to a folder as it refuses a folder: it cannot be read.
        InputFacts facts;
        facts.kind = InputKind::Folder;
        if (lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
            facts.kind = InputKind::FolderLink;
            facts.error = EISDIR;
        }
        return facts;
    }
    if (S_ISREG(info.st_mode)) {
        // The system's own answer on reading, the same one open would give (permissions, ACLs,
        // root's privilege), without opening the file a second time before it is packed.
        if (faccessat(AT_FDCWD, host.c_str(), R_OK, AT_EACCESS) != 0) return Unreadable(errno);
        return FileFacts(info, host);
    }
    // A device, a pipe or a socket: whatever opening it does is what a build of it does.
    File file(OpenForReading(AT_FDCWD, host.c_str()));
    if (!file.IsOpen()) return Unreadable(errno);
    struct stat opened;
    if (fstat(file.Get(), &opened) != 0) return Unreadable(errno);
    return FileFacts(opened, host);
}

FileHandle OpenInput(const InputFacts& facts) { return OpenForReading(AT_FDCWD, facts.openName.c_str()); }

bool LastWriteTimeDosOf(FileHandle file, std::uint32_t& dosDateTime) {
    struct stat info;
    if (fstat(file, &info) != 0) return false;
    return DosTimeOfHostTime(info.st_mtim.tv_sec, dosDateTime);
}

FileIdentity IdentityOf(const std::string& path) {
    std::string host;
    struct stat info;
    if (StatInput(path, host, info) != 0) return FileIdentity{};
    return IdentityOfStat(info);
}

namespace {

class TreeWalker {
public:
    TreeWalker(const std::string& root, WalkedTree& tree) : root_(root), tree_(tree) {
        if (!root_.empty() && root_.back() != '/') root_ += '/';
    }

    // Walks the open folder (which it takes over) whose entries are prefix + name.
    bool Walk(int folder, const std::string& prefix, int& error) {
        DIR* listing = fdopendir(folder);
        if (listing == nullptr) {
            error = errno;
            close(folder);
            return false;
        }
        DirectoryStream owned(listing);
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(listing);
            if (entry == nullptr) {
                if (errno == 0) return true;
                error = errno;
                return false;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            const std::string relative = prefix + name;
            unsigned char type = entry->d_type;
            struct stat info;
            if (type == DT_UNKNOWN) {
                // A file system that does not say what its entries are: one look without
                // following tells a folder and a link apart.
                if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                tree_.folders.push_back(relative);
                const int below = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (below < 0) {
                    error = errno;
                    return false;
                }
                if (!Walk(below, relative + "/", error)) return false;
                continue;
            }
            // A file, or a link: what it leads to decides.
            if (fstatat(dirfd(listing), name, &info, 0) != 0) {
                // A plain file the folder names but that cannot be looked at (a folder that
                // may be listed but not searched) stays in the tree, to be reported as
                // missing; a dangling link is no file.
                if (type != DT_LNK) tree_.files.push_back({relative, InputFacts{}});
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                tree_.folders.push_back(relative);
                continue;
            }
            if (!S_ISREG(info.st_mode)) continue;
            if (faccessat(dirfd(listing), name, R_OK, AT_EACCESS) != 0) {
                tree_.files.push_back({relative, Unreadable(errno)});
                continue;
            }
            tree_.files.push_back({relative, FileFacts(info, root_ + relative)});
        }
    }

private:
    std::string root_;
    WalkedTree& tree_;
};

}  // namespace

bool WalkTree(const std::string& hostFolder, WalkedTree& tree, std::string& reason) {
    const std::string root = hostFolder.empty() ? std::string(".") : hostFolder;
    int error = 0;
    const int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        error = errno;
    else if (TreeWalker(root, tree).Walk(folder, std::string(), error))
        return true;
    reason = SystemErrorText(static_cast<std::uint32_t>(error));
    return false;
}

}  // namespace platform
