#include "package/pack_item.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/path_helpers.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "workdir/naming.h"

namespace {

constexpr int kBestCompression = 9;
constexpr std::uint32_t kCopyBlock = 64 * 1024;

// Owns the archive being written; closing an unfinished one still leaves a file, which the
// caller's failure path deletes.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const std::string& path)
        : zip_(zipOpen(platform::ToHostPath(path).c_str(), APPEND_STATUS_CREATE)) {}
    explicit ArchiveWriter(zlib_filefunc_def* io) : zip_(zipOpen2("memory", APPEND_STATUS_CREATE, nullptr, io)) {}
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;
    ~ArchiveWriter() {
        if (zip_ != nullptr) zipClose(zip_, nullptr);
    }
    zipFile Get() const { return zip_; }
    bool Finish() {
        const bool ok = zipClose(zip_, nullptr) == ZIP_OK;
        zip_ = nullptr;
        return ok;
    }

private:
    zipFile zip_;
};

// A growable byte buffer behind minizip's file functions. minizip writes the local header,
// the data, then seeks back to fill in the sizes and CRC, and on to the end for the central
// directory; the buffer follows it like a file would.
struct MemoryFile {
    std::vector<unsigned char>* bytes = nullptr;
    std::size_t position = 0;
    bool failed = false;
};

voidpf OpenMemory(voidpf opaque, const char*, int) { return opaque; }

uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    const std::size_t available = file->position < file->bytes->size() ? file->bytes->size() - file->position : 0;
    const std::size_t count = std::min<std::size_t>(size, available);
    if (count > 0) std::memcpy(buffer, file->bytes->data() + file->position, count);
    file->position += count;
    return static_cast<uLong>(count);
}

uLong WriteMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    try {
        if (file->position + size > file->bytes->size()) file->bytes->resize(file->position + size);
    } catch (const std::bad_alloc&) {
        file->failed = true;
        return 0;
    }
    if (size > 0) std::memcpy(file->bytes->data() + file->position, buffer, size);
    file->position += size;
    return size;
}

long TellMemory(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryFile*>(stream)->position); }

long SeekMemory(voidpf, voidpf stream, uLong offset, int origin) {
    auto* file = static_cast<MemoryFile*>(stream);
    std::size_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file->position;
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = file->bytes->size();
    file->position = base + offset;
    return 0;
}

int CloseMemory(voidpf, voidpf) { return 0; }

int MemoryError(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->failed ? 1 : 0; }

bool WriteArchiveTo(ArchiveWriter& writer, platform::FileHandle source, const std::string& memberName,
                    std::uint32_t fileTime, const PackProgress& progress);

bool WriteArchive(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                  const std::string& archivePath, const PackProgress& progress) {
    ArchiveWriter writer(archivePath);
    return WriteArchiveTo(writer, source, memberName, fileTime, progress);
}

bool WriteArchiveTo(ArchiveWriter& writer, platform::FileHandle source, const std::string& memberName,
                    std::uint32_t fileTime, const PackProgress& progress) {
    if (writer.Get() == nullptr) return false;

    zip_fileinfo info{};
    info.dosDate = fileTime;  // minizip takes a non-zero DOS date as it stands
    if (zipOpenNewFileInZip(writer.Get(), memberName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, kBestCompression) != ZIP_OK)
        return false;

    // Not zeroed: every byte is read into before it is used, and a build of many small items
    // would otherwise clear 64 KiB for each.
    const std::unique_ptr<char[]> block(new char[kCopyBlock]);
    for (;;) {
        const std::int64_t got = platform::ReadFile(source, block.get(), kCopyBlock);
        if (got < 0) return false;
        if (got == 0) break;
        // An interrupted build stops after the block at hand; the caller removes the archive.
        if (platform::InterruptRequested()) return false;
        if (zipWriteInFileInZip(writer.Get(), block.get(), static_cast<unsigned>(got)) != ZIP_OK) return false;
        if (progress) progress(static_cast<std::uint64_t>(got));
    }
    if (zipCloseFileInZip(writer.Get()) != ZIP_OK) return false;
    return writer.Finish();
}

bool PackOpened(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                std::string& archivePath, const PackProgress& progress) {
    char temp[kMaxPath];
    MakeTempFile(temp, "qvb");
    if (temp[0] == '\0') return false;
    archivePath = temp;
    if (WriteArchive(source, memberName, fileTime, archivePath, progress)) return true;
    platform::DeleteFile(archivePath);
    archivePath.clear();
    return false;
}

}  // namespace

bool PackItem(const std::string& sourcePath, std::string& archivePath, std::uint32_t& fileTime,
              const PackProgress& progress) {
    platform::File source(sourcePath, platform::OpenMode::Read);
    if (!source.IsOpen()) return false;
    std::uint32_t time = 0;
    if (!platform::GetLastWriteTimeDos(sourcePath, time)) return false;
    fileTime = time;
    return PackOpened(source.Get(), sourcePath, time, archivePath, progress);
}

bool PackItemAs(const std::string& sourcePath, const std::string& memberName, std::uint32_t fileTime,
                std::string& archivePath, const PackProgress& progress) {
    platform::File source(sourcePath, platform::OpenMode::Read);
    if (!source.IsOpen()) return false;
    return PackOpenedAs(source.Get(), memberName, fileTime, archivePath, progress);
}

bool PackItemTo(const std::string& sourcePath, const std::string& memberName, std::uint32_t fileTime,
                const std::string& archivePath, const PackProgress& progress) {
    platform::File source(sourcePath, platform::OpenMode::Read);
    if (!source.IsOpen()) return false;
    return PackOpenedTo(source.Get(), memberName, fileTime, archivePath, progress);
}

bool PackItemInMemory(const std::string& sourcePath, const std::string& memberName, std::uint32_t fileTime,
                      std::vector<unsigned char>& archive, const PackProgress& progress) {
    archive.clear();
    platform::File source(sourcePath, platform::OpenMode::Read);
    if (!source.IsOpen()) return false;
    return PackOpenedInMemory(source.Get(), memberName, fileTime, archive, progress);
}

bool PackOpenedAs(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                  std::string& archivePath, const PackProgress& progress) {
    return PackOpened(source, memberName, fileTime, archivePath, progress);
}

bool PackOpenedTo(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                  const std::string& archivePath, const PackProgress& progress) {
    if (WriteArchive(source, memberName, fileTime, archivePath, progress)) return true;
    platform::DeleteFile(archivePath);
    return false;
}

bool PackOpenedInMemory(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                        std::vector<unsigned char>& archive, const PackProgress& progress) {
    archive.clear();
    MemoryFile file;
    file.bytes = &archive;
    zlib_filefunc_def io{};
    io.zopen_file = OpenMemory;
    io.zread_file = ReadMemory;
    io.zwrite_file = WriteMemory;
    io.ztell_file = TellMemory;
    io.zseek_file = SeekMemory;
    io.zclose_file = CloseMemory;
    io.zerror_file = MemoryError;
    io.opaque = &file;
    bool written = false;
    try {
        ArchiveWriter writer(&io);
        written = WriteArchiveTo(writer, source, memberName, fileTime, progress) && !file.failed;
    } catch (const std::bad_alloc&) {
        written = false;
    }
    if (!written) archive.clear();
    return written;
}
