#include "platform/system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "platform/posix/folder_listings.h"

namespace platform {

namespace {

constexpr std::size_t kMaxPath = 260;

std::string WithTrailingBackslash(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

std::string GetTempFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string host = (tmpdir != nullptr && tmpdir[0] != '\0') ? tmpdir : "/tmp";
    return WithTrailingBackslash(FromHostPath(host));
}

std::string GetFallbackTempFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    struct stat info {};
    if (tmpdir != nullptr && tmpdir[0] != '\0' && stat(tmpdir, &info) == 0 && S_ISDIR(info.st_mode))
        return WithTrailingBackslash(FromHostPath(tmpdir));
    return WithTrailingBackslash(FromHostPath("/tmp"));
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
    // The limit GetTempFileNameA has, kept here so that both backends refuse the same folders.
    if (WithTrailingBackslash(folder).size() > kMaxTempFolderLength) return std::string();
    const std::string base = WithTrailingBackslash(folder) + prefix.substr(0, 3);
    // GetTempFileNameA starts from the clock and counts up through the 16-bit numbers,
    // skipping 0; so does this, with O_EXCL deciding who owns a name.
    unsigned start = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFF);
    for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
        const unsigned number = (start + attempt) & 0xFFFF;
        if (number == 0) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number);
        const std::string path = base + hex + ".tmp";
        if (path.size() >= kMaxPath) return std::string();
        const std::string host = ToHostPath(path);
        const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            NoteEntryCreated(host);
            return path;
        }
        if (errno != EEXIST && errno != EINTR) return std::string();
    }
    return std::string();
}

unsigned GetDriveType(const std::string& root) {
    // Every drive letter names the host's one tree, which counts as a fixed disk.
    struct stat info;
    const std::string host = root.empty() ? std::string(".") : ToHostPath(root);
    return (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ? kDriveFixed : kDriveNoRoot;
}

std::string GetCurrentFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return FromHostPath(buffer.data());
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool SetCurrentFolder(const std::string& path) {
    const std::string host = ToHostPath(path);
    return !host.empty() && chdir(host.c_str()) == 0;
}

std::string GetProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<std::size_t>(length) < buffer.size())
            return FromHostPath(std::string(buffer.data(), static_cast<std::size_t>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

// The host's loader takes no library from the program's folder unless told to.
void LoadSystemLibrariesFromSystemFolderOnly() {}

}  // namespace platform
