// Files, folders and their attributes, in the Windows model.
//
// Every path here is a Windows path: 8-bit text, backslash as separator, at most 259
// characters. The POSIX backend maps such a path onto the host (see paths.h); the Windows
// backend hands it to the ANSI API unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file handle fits in 32 bits on both systems: Windows guarantees that kernel handles keep
// only their low 32 bits significant, so a HANDLE survives the trip through an i32 field of a
// package container, and POSIX descriptors are ints anyway.
using FileHandle = std::int32_t;
inline constexpr FileHandle kNoFile = -1;

enum class OpenMode {
    Read,          // existing file, read only; others may read it too
    ReadWrite,     // existing file, read and write
    CreateAlways,  // create or truncate, read and write
    CreateNew,     // create only when no entry of that name exists; never follows a link
};

enum class SeekOrigin { Begin, Current, End };

// kNoFile when the file cannot be opened. A folder never opens as a file. ReadWrite and
// CreateAlways refuse a read-only file (Windows does so even for an administrator; the host
// port and the Windows backend check the attribute themselves, since root on the host, and
// Wine run by root, would be let through). A missing parent folder is never created.
FileHandle OpenFile(const std::string& path, OpenMode mode);
// Bytes read (0 at the end), or -1 on failure. Never reports bytes it did not deliver. On a
// disk file a read stops short only at the end of the file.
std::int64_t ReadFile(FileHandle file, void* buffer, std::uint32_t count);
// Reads from the absolute offset without looking at the file's position, so several threads
// may read one handle at once, each at its own place. Bytes read (0 at or past the end), or -1.
// On Windows the read still moves the file's position (a synchronous handle's ReadFile with an
// offset does so), so do not mix it with ReadFile and SeekFile on the same handle at the same
// time; on the host it leaves the position alone.
std::int64_t ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t count);
// Bytes written, or -1. A short count means the disk (or a size limit) ran out.
std::int64_t WriteFile(FileHandle file, const void* buffer, std::uint32_t count);
// The one place for "this many bytes, or fail": each moves count bytes (any count, in as many
// 32-bit calls as it takes) and is true only when every byte moved; a count of 0 is true on an
// open handle. A read that meets the end of the file first fails like any other (the buffer
// then holds bytes the caller must not use); a write that falls short leaves a part of the
// bytes in the file and the reason (a full disk, a size limit) as LastSystemError.
//
// ReadExactly reads at the file's position and moves it on, as ReadFile does.
bool ReadExactly(FileHandle file, void* buffer, std::size_t count);
// ReadExactlyAt reads from the absolute offset, as ReadFileAt does (the position stays on the
// host and moves on Windows), so threads may share the handle.
bool ReadExactlyAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t count);
// WriteAll writes at the file's position and moves it on, as WriteFile does.
bool WriteAll(FileHandle file, const void* buffer, std::size_t count);
// New absolute position, or -1. A position before the start fails; one past the end is
// allowed (a later write there fills the gap with zeros).
std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekOrigin origin);
// Size in bytes, or -1.
std::int64_t FileSize(FileHandle file);
bool CloseFile(FileHandle file);

// Fails for a read-only file (as DeleteFileA does: clear the attribute first), for a folder
// and for a missing name. A symbolic link is deleted itself, never its target. Windows also
// refuses a file that is still open (OpenFile never shares deletion); the host port deletes
// it all the same, so close before deleting everywhere.
bool DeleteFile(const std::string& path);

// Windows file attribute bits. On the POSIX backend a name beginning with a dot is hidden, a
// file without write permission for its owner is read-only, and nothing is a system file.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
inline constexpr std::uint32_t kNoAttributes = 0xFFFFFFFFu;

// kNoAttributes when the entry does not exist. Does not follow a final symbolic link: a link
// reports kAttrReparsePoint (plus kAttrDirectory when it points at a folder on Windows; on
// the host never, so that a link is always removed as a file and never entered as a folder).
// A file carries kAttrArchive on the host port; Windows sets it on files it has written, so
// callers must not expect kAttrNormal alone. A trailing backslash on a folder path is fine.
std::uint32_t GetAttributes(const std::string& path);
// Sets the Windows attributes (read-only, hidden, system, archive); the others are ignored and
// 0 clears them all. The POSIX backend honours only the read-only bit (hidden comes from the
// name there) and leaves links alone, which have no mode bits of their own.
bool SetAttributes(const std::string& path, std::uint32_t attributes);
// Clears or sets only the read-only attribute, keeping the others.
bool SetReadOnly(const std::string& path, bool readOnly);

// Fails when an entry of that name (a file too) already exists or its parent is missing; only
// one folder is created.
bool CreateFolder(const std::string& path);
// Like CreateFolder, but only the current user may enter the new folder (POSIX mode 0700; on
// Windows a DACL that grants the token's user alone full access, inherited by everything made
// inside, with the parent's inheritable entries kept out). Falls back to the default access
// where the system cannot store such a descriptor (FAT); a name that exists or a missing
// parent still fails. Wine keeps such a descriptor only as host mode bits of the folder.
bool CreatePrivateFolder(const std::string& path);
// Removes an empty folder; fails for a folder with anything in it, for a file and for a
// missing name.
bool RemoveFolder(const std::string& path);

// Last-write time of a file, as a local-time MS-DOS date (high word) and time (low word).
// Both convert through local time, as Windows' FileTimeToLocalFileTime / DosDateTimeToFileTime
// do, so a time written and read back gives the same DOS value.
//
// A DOS value that names no real moment (month 0 or 13, day 0, 31 June, 29 February of a
// common year, hour 24, minute 60, seconds 60 and more) is refused and the file keeps its
// time, as Windows' DosDateTimeToFileTime refuses it. Wine's conversion lets some of these
// through, so both backends check the fields first (IsRealDosDateTime, dos_time.h). A folder's
// time can be set too.
bool SetLastWriteTimeDos(const std::string& path, std::uint32_t dosDateTime);
// The same through a handle open for writing, after its last write: no second open of the
// file, and no lookup of its name.
bool SetLastWriteTimeDos(FileHandle file, std::uint32_t dosDateTime);
// False when the file is missing or its time lies outside the DOS range (1980 to 2107).
bool GetLastWriteTimeDos(const std::string& path, std::uint32_t& dosDateTime);

// Owns a handle and closes it on every way out.
class File {
public:
    File() = default;
    explicit File(FileHandle handle) : handle_(handle) {}
    File(const std::string& path, OpenMode mode) : handle_(OpenFile(path, mode)) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : handle_(other.Release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~File() { Reset(); }

    bool IsOpen() const { return handle_ != kNoFile; }
    FileHandle Get() const { return handle_; }
    FileHandle Release() {
        FileHandle h = handle_;
        handle_ = kNoFile;
        return h;
    }
    void Reset(FileHandle handle = kNoFile) {
        if (handle_ != kNoFile) CloseFile(handle_);
        handle_ = handle;
    }

private:
    FileHandle handle_ = kNoFile;
};

}  // namespace platform
