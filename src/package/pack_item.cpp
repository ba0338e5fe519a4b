#include "package/pack_item.h"

#include <minizip/zip.h>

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

bool WriteArchive(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                  const std::string& archivePath, const PackProgress& progress) {
    ArchiveWriter writer(archivePath);
    if (writer.Get() == nullptr) return false;

    zip_fileinfo info{};
    info.dosDate = fileTime;  // minizip takes a non-zero DOS date as it stands
    if (zipOpenNewFileInZip(writer.Get(), memberName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, kBestCompression) != ZIP_OK)
        return false;

    std::vector<char> block(kCopyBlock);
    for (;;) {
        const std::int64_t got = platform::ReadFile(source, block.data(), kCopyBlock);
        if (got < 0) return false;
        if (got == 0) break;
        // An interrupted build stops after the block at hand; the caller removes the archive.
        if (platform::InterruptRequested()) return false;
        if (zipWriteInFileInZip(writer.Get(), block.data(), static_cast<unsigned>(got)) != ZIP_OK) return false;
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
    return PackOpened(source.Get(), memberName, fileTime, archivePath, progress);
}
