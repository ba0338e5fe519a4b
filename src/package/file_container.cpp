#include "package/file_container.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "base/path_helpers.h"
#include "package/pe_image.h"
#include "workdir/naming.h"

namespace {

// Reads the directory block strictly inside [position, limit): the limit is where the trailer
// begins, so nothing that belongs to the trailer or lies beyond the file is ever taken for
// directory bytes, and every byte used is one a read actually delivered.
class DirectoryReader {
public:
    DirectoryReader(platform::FileHandle file, std::uint64_t position, std::uint64_t limit)
        : file_(file), position_(position), limit_(limit) {}

    std::uint64_t Remaining() const { return limit_ - position_; }

    bool Read(void* buffer, std::uint64_t count) {
        if (count > Remaining() || !platform::ReadExactly(file_, buffer, count)) return false;
        position_ += count;
        return true;
    }

    bool ReadU8(std::uint8_t& value) { return Read(&value, 1); }

    bool ReadU16(std::uint16_t& value) {
        unsigned char bytes[2];
        if (!Read(bytes, 2)) return false;
        value = LoadU16(bytes);
        return true;
    }

    bool ReadU32(std::uint32_t& value) {
        unsigned char bytes[4];
        if (!Read(bytes, 4)) return false;
        value = LoadU32(bytes);
        return true;
    }

    // A u16 length and that many bytes; the text ends at its first NUL, as a C text would.
    bool ReadString(std::string& text) {
        std::uint16_t length = 0;
        if (!ReadU16(length)) return false;
        std::string bytes(length, '\0');
        if (length > 0 && !Read(bytes.data(), length)) return false;
        bytes.resize(std::strlen(bytes.c_str()));
        text = std::move(bytes);
        return true;
    }

    // A u32 count and that many records of recordSize bytes, in one read. The count is
    // checked against the bytes left before anything is allocated.
    bool ReadRecords(std::uint64_t recordSize, std::uint32_t& count, std::unique_ptr<unsigned char[]>& bytes) {
        if (!ReadU32(count)) return false;
        if (count == 0) return true;
        // The trees count their records in 32-bit signed integers.
        if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return false;
        const std::uint64_t size = recordSize * count;  // below 2^42: no overflow in 64 bits
        if (size > Remaining()) return false;
        bytes.reset(new (std::nothrow) unsigned char[size]);
        return bytes != nullptr && Read(bytes.get(), size);
    }

private:
    platform::FileHandle file_;
    std::uint64_t position_;
    std::uint64_t limit_;
};

template <typename Record>
bool BuildTree(const unsigned char* bytes, std::uint32_t count, MTREE<Record>& tree) {
    Record record;
    for (std::uint32_t i = 0; i < count; ++i) {
        record.Decode(bytes + static_cast<std::size_t>(i) * Record::kStoredSize);
        if (!tree.Insert(record, 0, nullptr)) return false;
    }
    return true;
}

}  // namespace

TFileContainer::TFileContainer(bool createWorkFolder) {
    if (createWorkFolder) {
        workFolder = ChooseWorkFolder();
    } else {
        char folder[kMaxPath];
        workFolder = GetProgramFolder(folder);
        AddTrailingBackslash(workFolder);
    }
}

TFileContainer::~TFileContainer() {
    for (int i = 0; i < createdFiles.Count(); ++i) platform::DeleteFile(createdFiles.At(i));
    luggageFolders.Clear();
    luggageFiles.Clear();
    entries.Clear();
    packageFolder.clear();
    runtimePath.clear();
    contentPath.clear();
    workFolder.clear();
    createdFiles.Clear();
    unpackList.Clear();
    if (handle != platform::kNoFile && ownsHandle) {
        platform::CloseFile(handle);
        handle = platform::kNoFile;
    }
}

bool TFileContainer::ReadDirectory() {
    try {
        // In a signed title the certificate table follows the package; the package's trailer
        // is the last 4 bytes before it.
        TPackageEnd packageEnd;
        if (!LocatePackageEnd(handle, packageEnd) || packageEnd.end < 4) {
            directoryOffset = 0;
            return false;
        }
        const std::uint64_t size = packageEnd.end;
        unsigned char trailer[4];
        const std::uint64_t trailerAt = size - 4;
        DirectoryReader trailerReader(handle, trailerAt, size);
        if (platform::SeekFile(handle, static_cast<std::int64_t>(trailerAt), platform::SeekOrigin::Begin) < 0 ||
            !trailerReader.Read(trailer, 4)) {
            directoryOffset = 0;
            return false;
        }
        directoryOffset = LoadU32(trailer);
        if (directoryOffset >= trailerAt) return false;
        if (platform::SeekFile(handle, directoryOffset, platform::SeekOrigin::Begin) < 0) return false;

        // Everything is read into locals first and put in place only when all of it was there.
        DirectoryReader reader(handle, directoryOffset, trailerAt);
        std::uint32_t magic = 0;
        if (!reader.ReadU32(magic) || magic != kPackageMagic) return false;

        std::uint8_t flags = 0;
        std::string runtime;
        std::string content;
        if (!reader.ReadU8(flags) || !reader.ReadString(runtime) || !reader.ReadString(content)) return false;

        std::uint32_t nameCount = 0;
        if (!reader.ReadU32(nameCount)) return false;
        // The names are kept back to back, each ended by its NUL, so that what they take in
        // memory never exceeds what the file held.
        std::string names;
        for (std::uint32_t i = 0; i < nameCount; ++i) {
            std::string name;
            if (!reader.ReadString(name)) return false;
            names += name;
            names += '\0';
        }

        std::uint32_t entryCount = 0;
        std::uint32_t fileCount = 0;
        std::uint32_t folderCount = 0;
        std::unique_ptr<unsigned char[]> entryBytes;
        std::unique_ptr<unsigned char[]> fileBytes;
        std::unique_ptr<unsigned char[]> folderBytes;
        if (!reader.ReadRecords(TFileContainerTreeEntry::kStoredSize, entryCount, entryBytes) ||
            !reader.ReadRecords(TLuggageInfo::kStoredSize, fileCount, fileBytes) ||
            !reader.ReadRecords(TLuggageInfo::kStoredSize, folderCount, folderBytes))
            return false;

        MTREE<TFileContainerTreeEntry> newEntries;
        MTREE<TLuggageInfo> newFiles;
        MTREE<TLuggageInfo> newFolders;
        if (!BuildTree(entryBytes.get(), entryCount, newEntries) || !BuildTree(fileBytes.get(), fileCount, newFiles) ||
            !BuildTree(folderBytes.get(), folderCount, newFolders))
            return false;

        packageFlags = flags;
        runtimePath = std::move(runtime);
        contentPath = std::move(content);
        for (std::size_t at = 0; at < names.size();) {
            const std::string name(names.c_str() + at);
            unpackList.Add(name);
            at += name.size() + 1;
        }
        entries.Swap(newEntries);
        luggageFiles.Swap(newFiles);
        luggageFolders.Swap(newFolders);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
