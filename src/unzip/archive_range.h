// A ZIP archive that lies as a run of bytes inside a larger open file, such as an item of a
// package behind the launcher's program image, opened with minizip in place.
//
// minizip reads through the I/O functions given here instead of opening a file of its own: its
// offset 0 is the first byte of the range and its end of file is the range's end, so it never
// sees a byte outside the range. Nothing is copied out first.
#pragma once

#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/files.h"

struct TArchiveRange {
    platform::FileHandle file = platform::kNoFile;
    std::uint64_t offset = 0;  // absolute offset of the archive's first byte in file
    std::uint64_t length = 0;  // its size in bytes; offset + length must not pass the file's end
};

// Size of the read-ahead window of an archive opened in place: minizip asks for 16 KiB of
// compressed data at a time, and one system read per window instead of per request is what
// makes reading in place as cheap as reading a file of its own.
inline constexpr std::uint32_t kArchiveReadAheadSize = 256 * 1024;

// Opens the range as an archive, standing at its first entry; close it with unzClose. Every
// read is positional (platform::ReadFileAt), so several archives of the same open file may be
// read at once from different threads, and the file's own position is not relied on. Null
// when the range holds no archive that minizip can open, or its read-ahead window cannot be
// had. The file must stay open until the archive is closed.
//
// The window holds at most the range's length: a title's small items cost as many bytes as
// they are long, not a whole window each.
unzFile OpenArchiveRange(const TArchiveRange& range);

// The same for a range whose bytes are in memory already: held holds them, the range's first
// byte at held[skip] and all its length bytes behind it. The archive owns them from here on and
// reads nothing more of the file: a small item read whole in one system call is listed and
// unpacked from what that call brought.
unzFile OpenArchiveRange(const TArchiveRange& range, std::unique_ptr<unsigned char[]> held, std::size_t skip);

// Owns an open archive and closes it (unzClose) on every way out.
struct TArchiveCloser {
    void operator()(unzFile archive) const {
        if (archive != nullptr) unzClose(archive);
    }
};
using TOwnedArchive = std::unique_ptr<std::remove_pointer_t<unzFile>, TArchiveCloser>;
