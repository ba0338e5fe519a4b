// Pieces of the Windows file model that several files of the host port share.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

// Windows compares names without regard to case; the host has no code page to fold beyond
// ASCII, so only ASCII letters are folded.
#include "platform/ascii_case.h"

namespace platform {

// Owns a file descriptor and closes it on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Owns an open folder listing and closes it on every way out.
class DirectoryStream {
public:
    explicit DirectoryStream(DIR* dir) : dir_(dir) {}
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    ~DirectoryStream() {
        if (dir_ != nullptr) closedir(dir_);
    }
    DIR* Get() const { return dir_; }

private:
    DIR* dir_;
};

// A Windows path as the host spells it, with no case resolved: the drive dropped, '/' between
// the parts. ToHostPath starts from it and resolves what does not exist as spelled.
std::string SpelledHostPath(const std::string& systemPath);

// A host file time (seconds since 1970) as a local-time MS-DOS date and time, as
// GetLastWriteTimeDos reports it; false (errno EINVAL) outside 1980 to 2107.
bool DosTimeOfHostTime(std::int64_t seconds, std::uint32_t& dosDateTime);

// The last component of a host path, ignoring trailing slashes ("" for "/").
std::string LastComponent(const std::string& hostPath);

// The Windows attributes of an entry as lstat saw it; name is its last component.
std::uint32_t AttributesOf(const struct stat& info, const std::string& name);

}  // namespace platform
