#include "platform/files.h"

#include <signal.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/dos_time.h"
#include "platform/paths.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/host_entries.h"

namespace {

// A write past the file size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose default action ends the
// process on the spot: a launcher killed half-way leaves its working folder and a temporary
// archive behind. Ignored, the write reports the short count instead, which every caller takes
// for a failed write, as a full disk on Windows is. Set once, when the program starts, for
// every program that writes files through this backend.
[[maybe_unused]] const bool fileSizeSignalIgnored = [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();

}  // namespace

namespace platform {

namespace {

bool IsReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// Windows honours the read-only attribute even for administrators; the host lets root write
// anything, so the port checks the owner's write bit itself wherever Windows would refuse.
bool RefusedAsReadOnly(const std::string& hostPath) {
    struct stat info;
    return lstat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsReadOnly(info);
}

// What this backend refuses by itself, before or after the system call that would have let it
// through, leaves its reason in errno as a failed call would: a caller that asks
// SystemErrorText(LastSystemError()) then reads "Is a directory", never "Success".
FileHandle Refused(int error) {
    errno = error;
    return kNoFile;
}

std::int64_t NoHandle() {
    errno = EBADF;
    return -1;
}

bool Failed(int error) {
    errno = error;
    return false;
}

// read, pread and write may each move fewer bytes than asked for (a signal, a size limit, a
// call larger than the kernel moves at once), where Windows' calls on a disk file move
// everything up to the end or the first failure. The one loop that closes the gap for all
// three: step(done) moves the bytes after the first done ones, and is called again until all
// count have moved, a call moves nothing (the end) or fails. A failure after some bytes
// reports those bytes, as Windows reports a write that the disk cut short; the failure itself
// shows at the next call, with its errno.
template <typename Step>
std::int64_t MoveAll(std::uint32_t count, Step step) {
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t moved = step(done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<std::int64_t>(done) : -1;
        }
        if (moved == 0) break;
        done += static_cast<std::uint32_t>(moved);
    }
    return done;
}

// A DOS date and time as a local calendar time; false for values that name no real moment.
bool DosToLocalTime(std::uint32_t dosDateTime, std::tm& out) {
    if (!IsRealDosDateTime(dosDateTime)) return false;
    const DosDateTime fields = SplitDosDateTime(dosDateTime);
    out = std::tm{};
    out.tm_year = fields.year - 1900;
    out.tm_mon = fields.month - 1;
    out.tm_mday = fields.day;
    out.tm_hour = fields.hour;
    out.tm_min = fields.minute;
    out.tm_sec = fields.second;
    out.tm_isdst = -1;  // whatever daylight saving time the zone has on that day
    return true;
}

// The seconds from 1970-01-01 00:00 to the fields read as UTC: days before the year (with the
// leap days of the years between), before the month, in the month; then the time of day.
std::int64_t SecondsAsIfUtc(const std::tm& fields) {
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const std::int64_t year = std::int64_t{fields.tm_year} + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Leap days in 1970 .. year - 1, counted from the years 1969, 1901 and 1601, after which
    // every fourth, hundredth and four hundredth year is one.
    const std::int64_t leapDays = (year - 1969) / 4 - (year - 1901) / 100 + (year - 1601) / 400;
    const std::int64_t days = 365 * (year - 1970) + leapDays + kDaysBeforeMonth[fields.tm_mon] +
                              (leap && fields.tm_mon > 1 ? 1 : 0) + fields.tm_mday - 1;
    return days * 86400 + fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

// The zone's offset from UTC at a moment, in seconds east.
bool OffsetAt(std::time_t moment, long& offset) {
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return false;
    offset = local.tm_gmtoff;
    return true;
}

// The moment that the local fields (a real date and time, tm_isdst -1) name, as mktime gives
// it. glibc's mktime looks at the zone's file again on every call (one stat of /etc/localtime
// per file written, when TZ is unset), localtime_r only at its first: so the moment is found
// from the offsets that localtime_r gives. Where the offset is the same a day before and a day
// after, the fields name exactly one moment and this is it; near a change of the offset (the
// hour that daylight saving time skips or repeats) mktime decides, as it always did.
std::time_t MomentOfLocalTime(std::tm& local) {
    const std::int64_t asUtc = SecondsAsIfUtc(local);
    long first = 0;
    long offset = 0;
    long before = 0;
    long after = 0;
    if (OffsetAt(static_cast<std::time_t>(asUtc), first) && OffsetAt(static_cast<std::time_t>(asUtc - first), offset)) {
        const std::time_t moment = static_cast<std::time_t>(asUtc - offset);
        if (OffsetAt(moment - 86400, before) && OffsetAt(moment + 86400, after) && before == offset &&
            after == offset && first == offset)
            return moment;
    }
    return std::mktime(&local);
}

}  // namespace

std::string LastComponent(const std::string& hostPath) {
    std::size_t end = hostPath.size();
    while (end > 0 && hostPath[end - 1] == '/') --end;
    const std::size_t slash = hostPath.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t begin = (slash == std::string::npos || end == 0) ? 0 : slash + 1;
    return hostPath.substr(begin, end - begin);
}

std::uint32_t AttributesOf(const struct stat& info, const std::string& name) {
    std::uint32_t attributes = 0;
    // "." and ".." name folders, not hidden entries.
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= kAttrHidden;
    if (S_ISLNK(info.st_mode)) {
        // Never followed: a link is removed as a link, never as the folder it points at, so it
        // carries no directory bit here.
        return attributes | kAttrReparsePoint;
    }
    if (S_ISDIR(info.st_mode)) return attributes | kAttrDirectory;
    if (IsReadOnly(info)) attributes |= kAttrReadOnly;
    // Windows marks files it has just written for backup; a file always carries that mark here.
    return attributes | kAttrArchive;
}

FileHandle OpenFile(const std::string& path, OpenMode mode) {
    const std::string host = ToHostPath(path);
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        if (RefusedAsReadOnly(host)) return Refused(EACCES);
        flags |= O_RDWR;
        break;
    case OpenMode::CreateAlways:
        if (RefusedAsReadOnly(host)) return Refused(EACCES);
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case OpenMode::CreateNew:
        // O_EXCL refuses any existing name, a dangling link included.
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do {
        fd = open(host.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    if ((flags & O_CREAT) != 0) NoteEntryCreated(host);
    // Windows opens no folder as a file; the host would, for reading.
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return Refused(error);
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        return Refused(EISDIR);
    }
    return fd;
}

std::int64_t ReadFile(FileHandle file, void* buffer, std::uint32_t count) {
    if (file < 0) return NoHandle();
    return MoveAll(count, [&](std::uint32_t done) { return read(file, static_cast<char*>(buffer) + done, count - done); });
}

std::int64_t ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t count) {
    if (file < 0) return NoHandle();
    return MoveAll(count, [&](std::uint32_t done) {
        return pread(file, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
    });
}

std::int64_t WriteFile(FileHandle file, const void* buffer, std::uint32_t count) {
    if (file < 0) return NoHandle();
    return MoveAll(count,
                   [&](std::uint32_t done) { return write(file, static_cast<const char*>(buffer) + done, count - done); });
}

std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekOrigin origin) {
    if (file < 0) return NoHandle();
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t position = lseek(file, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t FileSize(FileHandle file) {
    if (file < 0) return NoHandle();
    struct stat info;
    if (fstat(file, &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool CloseFile(FileHandle file) {
    if (file < 0) return Failed(EBADF);
    // The descriptor is gone even when close reports an error; never close it twice.
    return close(file) == 0 || errno == EINTR;
}

bool DeleteFile(const std::string& path) {
    const std::string host = ToHostPath(path);
    // DeleteFileA refuses read-only files and folders; unlink would take the one and refuses
    // the other.
    if (RefusedAsReadOnly(host)) return Failed(EACCES);
    if (unlink(host.c_str()) != 0) return false;
    NoteEntryRemoved(host);
    return true;
}

std::uint32_t GetAttributes(const std::string& path) {
    const std::string host = ToHostPath(path);
    struct stat info;
    if (host.empty()) {
        errno = ENOENT;
        return kNoAttributes;
    }
    if (lstat(host.c_str(), &info) != 0) return kNoAttributes;
    return AttributesOf(info, LastComponent(host));
}

bool SetAttributes(const std::string& path, std::uint32_t attributes) {
    const std::string host = ToHostPath(path);
    struct stat info;
    if (host.empty()) return Failed(ENOENT);
    if (lstat(host.c_str(), &info) != 0) return false;
    // A link has no mode bits of its own, and chmod would change its target.
    if (S_ISLNK(info.st_mode)) return true;
    mode_t mode = info.st_mode & 07777;
    if ((attributes & kAttrReadOnly) != 0)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    if (mode == (info.st_mode & 07777)) return true;
    return chmod(host.c_str(), mode) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    const std::uint32_t attributes = GetAttributes(path);
    if (attributes == kNoAttributes) return false;
    return SetAttributes(path, readOnly ? (attributes | kAttrReadOnly) : (attributes & ~kAttrReadOnly));
}

bool CreateFolder(const std::string& path) {
    const std::string host = ToHostPath(path);
    if (host.empty()) return Failed(ENOENT);
    if (mkdir(host.c_str(), 0777) != 0) return false;
    NoteEntryCreated(host);
    return true;
}

bool CreatePrivateFolder(const std::string& path) {
    const std::string host = ToHostPath(path);
    // The umask only ever takes bits away, so 0700 stays 0700.
    if (host.empty()) return Failed(ENOENT);
    if (mkdir(host.c_str(), 0700) != 0) return false;
    NoteEntryCreated(host);
    return true;
}

bool RemoveFolder(const std::string& path) {
    const std::string host = ToHostPath(path);
    if (host.empty()) return Failed(ENOENT);
    if (rmdir(host.c_str()) != 0) return false;
    NoteEntryRemoved(host);
    return true;
}

namespace {

// The times that utimensat and futimens take for a DOS value: the last access stays, the last
// write becomes the value's moment. False (errno EINVAL) for a value that names no moment,
// which is the caller's mistake, as Windows' ERROR_INVALID_PARAMETER says.
bool WriteTimesOfDos(std::uint32_t dosDateTime, struct timespec (&times)[2]) {
    std::tm local{};
    if (!DosToLocalTime(dosDateTime, local)) return Failed(EINVAL);
    const std::time_t utc = MomentOfLocalTime(local);
    if (utc == static_cast<std::time_t>(-1)) return Failed(EINVAL);
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = utc;
    times[1].tv_nsec = 0;
    return true;
}

}  // namespace

bool SetLastWriteTimeDos(const std::string& path, std::uint32_t dosDateTime) {
    struct timespec times[2];
    if (!WriteTimesOfDos(dosDateTime, times)) return false;
    const std::string host = ToHostPath(path);
    if (host.empty()) return Failed(ENOENT);
    return utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

bool SetLastWriteTimeDos(FileHandle file, std::uint32_t dosDateTime) {
    struct timespec times[2];
    if (!WriteTimesOfDos(dosDateTime, times)) return false;
    if (file < 0) return Failed(EBADF);
    return futimens(file, times) == 0;
}

bool GetLastWriteTimeDos(const std::string& path, std::uint32_t& dosDateTime) {
    const std::string host = ToHostPath(path);
    if (host.empty()) return Failed(ENOENT);
    struct stat info;
    if (stat(host.c_str(), &info) != 0) return false;
    return DosTimeOfHostTime(info.st_mtim.tv_sec, dosDateTime);
}

bool DosTimeOfHostTime(std::int64_t seconds, std::uint32_t& dosDateTime) {
    std::tm local{};
    const std::time_t when = static_cast<std::time_t>(seconds);
    if (localtime_r(&when, &local) == nullptr) return false;
    DosDateTime fields;
    fields.year = local.tm_year + 1900;
    fields.month = local.tm_mon + 1;
    fields.day = local.tm_mday;
    fields.hour = local.tm_hour;
    fields.minute = local.tm_min;
    // Seconds in two-second steps, rounded down; a leap second becomes 58.
    fields.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // The DOS form spans 1980 to 2107, as FileTimeToDosDateTime's does; it refuses other
    // times with ERROR_INVALID_PARAMETER.
    if (!IsRealDosDateTime(fields)) return Failed(EINVAL);
    dosDateTime = JoinDosDateTime(fields);
    return true;
}

}  // namespace platform
