#include "read/title_inspect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "package/package_format.h"

namespace qvbpack {

namespace {

// A record's text field: the text up to its NUL; terminated is false when there is none.
std::string Text(const unsigned char* p, bool& terminated) {
    const void* nul = std::memchr(p, 0, kRecordTextSize);
    terminated = nul != nullptr;
    const std::size_t length = terminated ? static_cast<const unsigned char*>(nul) - p : kRecordTextSize;
    return std::string(reinterpret_cast<const char*>(p), length);
}

// Walks the directory bytes with the end as a hard limit.
class Cursor {
public:
    Cursor(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    bool Has(std::uint64_t count) const { return size_ - pos_ >= count; }
    std::size_t Position() const { return pos_; }
    std::size_t Left() const { return size_ - pos_; }
    const unsigned char* Take(std::size_t count) {
        const unsigned char* p = bytes_ + pos_;
        pos_ += count;
        return p;
    }
    bool ReadU8(std::uint8_t& v) {
        if (!Has(1)) return false;
        v = *Take(1);
        return true;
    }
    bool ReadU32(std::uint32_t& v) {
        if (!Has(4)) return false;
        v = LoadU32(Take(4));
        return true;
    }
    bool ReadString(std::string& s) {
        if (!Has(2)) return false;
        const std::size_t length = LoadU16(Take(2));
        if (!Has(length)) return false;
        s.assign(reinterpret_cast<const char*>(Take(length)), length);
        return true;
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

bool Fail(std::vector<std::string>& problems, const std::string& message) {
    problems.push_back(message);
    return false;
}

bool ReadLuggage(Cursor& cursor, const char* what, std::vector<InspectedLuggage>& out,
                 std::vector<std::string>& problems) {
    std::uint32_t count = 0;
    if (!cursor.ReadU32(count)) return Fail(problems, std::string("directory ends before the ") + what + " count");
    if (cursor.Left() / kLuggageStoredSize < count)
        return Fail(problems, std::to_string(count) + " " + what + " records do not fit before the trailer");
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* p = cursor.Take(kLuggageStoredSize);
        InspectedLuggage record;
        record.path = Text(p + kLuggagePathAt, record.pathTerminated);
        record.location = Text(p + kLuggageLocationAt, record.locationTerminated);
        out.push_back(record);
    }
    return true;
}

}  // namespace

bool InspectTitle(platform::FileHandle file, InspectedTitle& title, std::vector<std::string>& problems,
                  DirectoryBlockBytes* block, bool withSeals) {
    const std::int64_t size = platform::FileSize(file);
    if (size < 0) return Fail(problems, "cannot read the file size");
    title.fileSize = static_cast<std::uint64_t>(size);
    if (size < 8) return Fail(problems, "file too short for a package (" + std::to_string(size) + " bytes)");
    // Offsets are 32-bit; a larger file cannot be addressed by its own directory.
    if (size > 0xFFFFFFFFll) return Fail(problems, "file larger than 4 GiB cannot hold a package");

    // The launcher's readers find the package's end the same way: before a signature's
    // certificate table when the file ends with one.
    if (!LocatePackageEnd(file, title.packageEnd)) {
        // A program whose certificate table does not fit its file (a signed title cut short,
        // say) is a damaged title, not a file without a package.
        title.hasPackage = true;
        return Fail(problems, "the security directory of the program's headers names no certificate table that "
                              "lies inside the file behind the headers, aligned and made of whole entries");
    }
    const std::uint64_t packageEnd = title.packageEnd.end;
    if (packageEnd < 8) return Fail(problems, "the package before the certificate table is too short (" +
                                                  std::to_string(packageEnd) + " bytes)");
    unsigned char trailer[4];
    if (!platform::ReadExactlyAt(file, packageEnd - 4, trailer, 4)) return Fail(problems, "cannot read the trailer");
    title.directoryOffset = LoadU32(trailer);
    const std::uint64_t directoryEnd = packageEnd - 4;
    if (title.directoryOffset > directoryEnd || directoryEnd - title.directoryOffset < 4)
        return Fail(problems, "trailer points at offset " + std::to_string(title.directoryOffset) +
                                  ", outside the file (" + std::to_string(size) + " bytes)");

    // Pages rather than the heap: a directory of 10^5 entries is tens of megabytes, which the
    // launcher's reader may give back as it decodes them (DirectoryBlockBytes).
    const std::size_t blockSize = static_cast<std::size_t>(directoryEnd - title.directoryOffset);
    platform::PageBuffer bytes;
    if (!bytes.Allocate(blockSize)) throw std::bad_alloc();
    if (!platform::ReadExactlyAt(file, title.directoryOffset, bytes.Data(), blockSize))
        return Fail(problems, "cannot read the directory");

    Cursor cursor(bytes.Data(), blockSize);
    std::uint32_t magic = 0;
    cursor.ReadU32(magic);
    if (magic != kPackageMagic)
        return Fail(problems, "no package magic at offset " + std::to_string(title.directoryOffset) + " (found " +
                                  std::to_string(magic) + ", want " + std::to_string(kPackageMagic) + ")");
    title.hasPackage = true;
    if (!cursor.ReadU8(title.packageFlags) || !cursor.ReadString(title.runtimePath) ||
        !cursor.ReadString(title.contentPath))
        return Fail(problems, "directory ends inside its header strings");

    std::uint32_t unpackCount = 0;
    if (!cursor.ReadU32(unpackCount)) return Fail(problems, "directory ends before the unpack count");
    // Each name takes at least its 2-byte length: a count beyond that is found out below.
    title.unpackNames.reserve(std::min<std::size_t>(unpackCount, cursor.Left() / 2));
    for (std::uint32_t i = 0; i < unpackCount; ++i) {
        std::string name;
        if (!cursor.ReadString(name))
            return Fail(problems, "unpack name " + std::to_string(i + 1) + " of " + std::to_string(unpackCount) +
                                      " runs past the trailer");
        title.unpackNames.push_back(std::move(name));
    }

    std::uint32_t entryCount = 0;
    if (!cursor.ReadU32(entryCount)) return Fail(problems, "directory ends before the entry count");
    if (cursor.Left() / kEntryStoredSize < entryCount)
        return Fail(problems, std::to_string(entryCount) + " entries do not fit before the trailer");
    title.entries.reserve(title.entries.size() + entryCount);
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        const unsigned char* p = cursor.Take(kEntryStoredSize);
        // Filled where it stays, rather than moved there: 10^5 entries.
        InspectedEntry& entry = title.entries.emplace_back();
        entry.path = Text(p + kEntryPathAt, entry.pathTerminated);
        entry.altPath = Text(p + kEntryAltPathAt, entry.altPathTerminated);
        entry.offset = LoadU32(p + kEntryOffsetAt);
        entry.length = LoadU32(p + kEntryLengthAt);
        entry.reserved1 = LoadU32(p + kEntryReserved1At);
        entry.reserved2 = LoadU32(p + kEntryReserved2At);
        entry.auxValue = LoadU32(p + kEntryAuxValueAt);
        entry.placement = LoadU32(p + kEntryPlacementAt);
        entry.storage = p[kEntryStorageAt];
        entry.fileTime = LoadU32(p + kEntryFileTimeAt);
        if (withSeals) entry.seal = ReadEntrySeal(p);
    }

    if (!ReadLuggage(cursor, "luggage file", title.luggageFiles, problems)) return false;
    if (!ReadLuggage(cursor, "luggage folder", title.luggageFolders, problems)) return false;
    // Titles of earlier builds carry up to 7 zero bytes between the directory and the trailer,
    // which aligned their length to 8 for signing tools (titles now carry them before the
    // directory); they are read still. Anything else left over is no directory of ours.
    const std::size_t left = cursor.Left();
    const unsigned char* rest = cursor.Take(left);
    const bool alignment = left < kTitleAlignment && std::all_of(rest, rest + left, [](unsigned char b) { return b == 0; });
    if (left != 0 && !alignment)
        return Fail(problems, "directory ends " + std::to_string(left) + " bytes before the trailer");
    title.alignmentBytes = static_cast<std::uint32_t>(left);
    if (block != nullptr) {
        block->offset = title.directoryOffset;
        block->bytes = std::move(bytes);
    }
    return true;
}

std::string CutShortProblem(platform::FileHandle file) {
    const std::int64_t size = platform::FileSize(file);
    if (size < 2) return std::string();
    const auto fileSize = static_cast<std::uint64_t>(size);
    unsigned char bytes[40];
    if (!platform::ReadExactlyAt(file, 0, bytes, 2) || bytes[0] != 'M' || bytes[1] != 'Z') return std::string();
    const auto cut = [&](const char* what, std::uint64_t needed) {
        return "the file ends at " + std::to_string(fileSize) + ", its program " + what + " " +
               std::to_string(needed) + " (cut short?)";
    };
    // e_lfanew at 0x3C, then "PE\0\0" and the 20-byte COFF header.
    if (fileSize < 0x40) return cut("headers need", 0x40);
    if (!platform::ReadExactlyAt(file, 0x3C, bytes, 4)) return std::string();
    const std::uint64_t pe = LoadU32(bytes);
    if (fileSize < pe + 24) return cut("headers need", pe + 24);
    if (!platform::ReadExactlyAt(file, pe, bytes, 24) || std::memcmp(bytes, "PE\0\0", 4) != 0) return std::string();
    const std::uint64_t sections = bytes[6] | (bytes[7] << 8);
    const std::uint64_t optionalSize = bytes[20] | (bytes[21] << 8);
    const std::uint64_t table = pe + 24 + optionalSize;
    const std::uint64_t tableEnd = table + sections * 40;
    if (fileSize < tableEnd) return cut("headers need", tableEnd);
    std::uint64_t imageEnd = tableEnd;
    for (std::uint64_t i = 0; i < sections; ++i) {
        if (!platform::ReadExactlyAt(file, table + i * 40, bytes, 40)) return std::string();
        const std::uint64_t rawSize = LoadU32(bytes + 16);
        const std::uint64_t rawAt = LoadU32(bytes + 20);
        if (rawSize != 0) imageEnd = std::max(imageEnd, rawAt + rawSize);
    }
    if (fileSize < imageEnd) return cut("image needs", imageEnd);
    // A title's first record follows the image: its length, then a ZIP archive's local header.
    // Such bytes without a trailer are a package that lost its end.
    if (fileSize >= imageEnd + 8 && platform::ReadExactlyAt(file, imageEnd, bytes, 8) &&
        std::memcmp(bytes + 4, "PK\x03\x04", 4) == 0)
        return "the file ends at " + std::to_string(fileSize) + ", inside the package that begins at " +
               std::to_string(imageEnd) + ", before its directory (cut short?)";
    return std::string();
}

}  // namespace qvbpack
