#include "unzip/zip_unpacker.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "base/code_pages.h"
#include "platform/errors.h"
#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/paths.h"

namespace {

TExtractProgressHook installedHook = nullptr;

// Archive paths longer than this are refused before minizip sees them.
constexpr std::size_t kMaxArchivePathLength = 260;

// Closes the archive on every way out of ExtractZipFile.
class OpenArchive {
public:
    explicit OpenArchive(unzFile archive) : archive_(archive) {}
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;
    ~OpenArchive() {
        if (archive_ != nullptr) unzClose(archive_);
    }
    unzFile Get() const { return archive_; }

private:
    unzFile archive_;
};

// Closes the archive's current entry on the ways out that do not close it themselves; the
// normal end closes it through Close to learn minizip's CRC verdict.
class OpenEntry {
public:
    explicit OpenEntry(unzFile archive) : archive_(archive) {}
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;
    ~OpenEntry() {
        if (archive_ != nullptr) unzCloseCurrentFile(archive_);
    }
    int Close() {
        const int result = unzCloseCurrentFile(archive_);
        archive_ = nullptr;
        return result;
    }

private:
    unzFile archive_;
};

// Deletes the entry's output file, once it has been created, on every way out but the one
// that found it whole: a file cut short by a full disk, a broken stream or a cancel, or one
// whose bytes fail the CRC, must not stay under a name that later readers take for the real
// thing. Declared before the output file, so the file is closed before it is deleted; armed
// only once the file is open, so a file that could not be opened is never touched.
class UnfinishedOutput {
public:
    explicit UnfinishedOutput(const std::string& path) : path_(path) {}
    UnfinishedOutput(const UnfinishedOutput&) = delete;
    UnfinishedOutput& operator=(const UnfinishedOutput&) = delete;
    ~UnfinishedOutput() {
        if (armed_) platform::DeleteFile(path_);
    }
    void Arm() { armed_ = true; }
    void Keep() { armed_ = false; }

private:
    const std::string& path_;
    bool armed_ = false;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder that the archive's own path names (drive and folder, with the separator), so that
// entries land beside the archive. A bare file name lies in the current folder; so does the
// drive-relative "C:name", whose current folder on C: is what ".\" denotes there.
std::string FolderOfArchive(const std::string& archivePath) {
    std::size_t drive = archivePath.size() >= 2 && archivePath[1] == ':' ? 2 : 0;
    std::size_t end = drive;
    for (std::size_t i = drive; i < archivePath.size(); ++i)
        if (IsSeparator(archivePath[i])) end = i + 1;
    if (end == drive) return archivePath.substr(0, drive) + ".";
    return archivePath.substr(0, end);
}

// A component that Windows could read as the parent folder: ".." itself, and runs of dots and
// spaces such as "..." or ".. ", whose trailing dots and spaces Windows' path parsing drops.
bool IsParentComponent(const char* begin, const char* end) {
    const std::string_view component(begin, static_cast<std::size_t>(end - begin));
    return IsOnlyDotsAndBlanks(component) && std::count(component.begin(), component.end(), '.') >= 2;
}

// True when a stored name, kept as a path below the target, could reach outside it: an
// absolute or network path, a drive letter, or a climb to a parent folder anywhere.
bool LeavesTargetFolder(const char* storedName) {
    if (IsSeparator(storedName[0])) return true;
    if (storedName[0] != '\0' && storedName[1] == ':') return true;
    const char* component = storedName;
    for (const char* c = storedName;; ++c) {
        if (*c == '\0' || IsSeparator(*c)) {
            if (IsParentComponent(component, c)) return true;
            if (*c == '\0') break;
            component = c + 1;
        }
    }
    return false;
}

// True when a component of the path (split at '/' and '\\') is a DOS device name.
bool NamesADevice(const char* path) {
    const char* component = path;
    for (const char* c = path;; ++c) {
        if (*c == '\0' || IsSeparator(*c)) {
            if (IsWindowsDeviceName(std::string_view(component, static_cast<std::size_t>(c - component)))) return true;
            if (*c == '\0') return false;
            component = c + 1;
        }
    }
}

// The part after the last slash or backslash.
const char* BareName(const char* storedName) {
    const char* bare = storedName;
    for (const char* c = storedName; *c != '\0'; ++c)
        if (IsSeparator(*c)) bare = c + 1;
    return bare;
}

// Folder entries end in a separator; "." and ".." name the folder itself or its parent and
// make nothing either.
bool IsFolderEntry(const char* bareName) {
    return bareName[0] == '\0' || std::strcmp(bareName, ".") == 0 || std::strcmp(bareName, "..") == 0;
}

// The target folder with every trailing backslash removed, one backslash, the stored name or
// its bare name (from nameCodePage to UTF-8 when that is not 0), and every slash of the whole
// made a backslash.
std::string OutputPathOf(const char* targetFolder, const char* storedName, const char* bareName, bool keepStoredPaths,
                         unsigned nameCodePage) {
    std::string outputPath = targetFolder;
    while (!outputPath.empty() && outputPath.back() == '\\') outputPath.pop_back();
    outputPath += '\\';
    const std::string stored = keepStoredPaths ? storedName : bareName;
    outputPath += nameCodePage != 0 ? CodePageToUtf8(nameCodePage, stored) : stored;
    ReplaceChar(outputPath, outputPath, '/', '\\');
    return outputPath;
}

// How an unpacking copies: the size of its steps, who is told of each block (null: the
// Escape key and the progress hook), and the code page of the stored names when they are to
// become UTF-8 file names (0: they stay as they are).
struct CopyRules {
    unsigned bufferSize;
    TUnpackWatcher* watcher;
    unsigned nameCodePage = 0;
    TUnpackDamage* damage = nullptr;  // where the check of a member's bytes tells what it found
    TClaimedOutput* claimed = nullptr;  // the output made beforehand, for the only member
    unsigned char* buffer = nullptr;    // bufferSize bytes of the caller's; null: one of its own
};

constexpr CopyRules kFileCopyRules{kExtractCopyBufferSize, nullptr, 0, nullptr, nullptr, nullptr};

bool GoOnAfterBlock(const CopyRules& rules, const std::string& outputPath, std::uint32_t totalSize,
                    std::uint32_t bytes) {
    if (rules.watcher != nullptr) return rules.watcher->BlockWritten(outputPath.c_str(), totalSize, bytes);
    return !platform::IsEscapeKeyDown() &&
           ExtractProgress(outputPath.c_str(), static_cast<int>(totalSize), static_cast<int>(bytes));
}

int UnpackCurrentEntry(unzFile archive, std::uint32_t totalSize, const char* targetFolder, bool keepStoredPaths,
                       bool overwrite, const CopyRules& rules);

// The CRC-32 of the first size bytes of an open file, read in steps of the buffer.
std::uint32_t CrcOfFile(platform::FileHandle file, std::uint64_t size, char* buffer, unsigned bufferSize) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::uint64_t done = 0; done < size;) {
        const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(bufferSize, size - done));
        const std::int64_t got = platform::ReadFileAt(file, done, buffer, step);
        if (got <= 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
        done += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::uint32_t>(crc);
}

int UnpackAllEntries(unzFile archive, const char* targetFolder, bool keepStoredPaths, bool overwrite,
                     const CopyRules& rules) {
    if (targetFolder == nullptr) return EXTRACT_FAILED;
    unz_global_info global{};
    int result = unzGetGlobalInfo(archive, &global);
    if (result != UNZ_OK) return result;
    const uLong count = global.number_entry;

    // Size pass: the total that the progress hook is told.
    std::uint32_t totalSize = 0;
    for (uLong i = 0; i < count; ++i) {
        unz_file_info info{};
        char name[kExtractNameBufferSize] = {};
        result = unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) return result;
        totalSize += static_cast<std::uint32_t>(info.uncompressed_size);
        if (i + 1 < count) {
            result = unzGoToNextFile(archive);
            if (result != UNZ_OK) return result;
        }
    }

    result = unzGoToFirstFile(archive);
    if (result != UNZ_OK) return result;
    for (uLong i = 0; i < count; ++i) {
        result = UnpackCurrentEntry(archive, totalSize, targetFolder, keepStoredPaths, overwrite, rules);
        if (result != UNZ_OK) return result;
        if (i + 1 < count) {
            result = unzGoToNextFile(archive);
            if (result != UNZ_OK) return result;
        }
    }
    return UNZ_OK;
}

int UnpackCurrentEntry(unzFile archive, std::uint32_t totalSize, const char* targetFolder, bool keepStoredPaths,
                       bool overwrite, const CopyRules& rules) {
    if (targetFolder == nullptr) return EXTRACT_FAILED;
    // A file made beforehand goes again on every way out but the one that finds it whole, as
    // one made here does; it is declared before the handle, which is closed first.
    TClaimedOutput* const claimed = rules.claimed;
    const std::string claimedPath = claimed != nullptr ? claimed->path : std::string();
    UnfinishedOutput unfinishedClaim(claimedPath);
    platform::File claimedFile;
    if (claimed != nullptr && claimed->file.IsOpen()) {
        claimedFile = std::move(claimed->file);
        unfinishedClaim.Arm();
    }
    unz_file_info info{};
    char name[kExtractNameBufferSize] = {};
    int result = unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK) return result;
    // minizip cuts a longer name to the buffer without a terminator; refuse it instead.
    if (info.size_filename >= kExtractNameBufferSize) return EXTRACT_FAILED;

    std::unique_ptr<char[]> ownBuffer;
    char* buffer = reinterpret_cast<char*>(rules.buffer);
    if (buffer == nullptr) {
        ownBuffer.reset(new (std::nothrow) char[rules.bufferSize]);
        if (!ownBuffer) return UNZ_INTERNALERROR;
        buffer = ownBuffer.get();
    }

    const char* bareName = BareName(name);
    if (IsFolderEntry(bareName)) return UNZ_OK;
    if (keepStoredPaths && LeavesTargetFolder(name)) return EXTRACT_FAILED;
    // Windows opens a device name as the device in every folder: "COM1" or "aux.txt" would
    // write the member's bytes to a serial port or the console. Refused before any folder is
    // made or anything is opened.
    if (NamesADevice(keepStoredPaths ? name : bareName)) {
        if (rules.damage != nullptr) rules.damage->kind = TUnpackDamage::Kind::DeviceName;
        return EXTRACT_FAILED;
    }

    const std::string outputPath = OutputPathOf(targetFolder, name, bareName, keepStoredPaths, rules.nameCodePage);
    // The file made beforehand is this member's, whose folders are made already; a member of
    // another name (the archive is not what its lister saw) is written the usual way.
    const bool intoClaimed = claimedFile.IsOpen() && outputPath == claimedPath;

    // Also fails for an output path too long for a Windows path, which nothing could create.
    if (!intoClaimed && !CreateFoldersOfPath(outputPath.c_str())) return EXTRACT_FAILED;

    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return EXTRACT_UNSUPPORTED_METHOD;
    result = unzOpenCurrentFile(archive);
    if (result != UNZ_OK) return result;
    OpenEntry entry(archive);

    // A file made beforehand is new: nothing was there to keep.
    if (!intoClaimed && !overwrite && platform::GetAttributes(outputPath) != platform::kNoAttributes)
        return entry.Close();

    UnfinishedOutput unfinished(outputPath);
    platform::File output;
    if (intoClaimed) {
        output = std::move(claimedFile);
        unfinishedClaim.Keep();
    } else {
        output.Reset(platform::OpenFile(outputPath, platform::OpenMode::CreateAlways));
    }
    if (!output.IsOpen()) return EXTRACT_FAILED;
    unfinished.Arm();
    // Counted as the bytes pass, so that a stream that ends early is told from a whole one.
    // minizip sums their CRC itself and compares it with the header's when the entry closes.
    std::uint64_t written = 0;
    for (;;) {
        const int read = unzReadCurrentFile(archive, buffer, rules.bufferSize);
        // The member's data ran out before its stream ended: zlib wants more input than the
        // compressed size gives (Z_BUF_ERROR), or the archive's bytes end before that size
        // (a read short of it, UNZ_ERRNO). Told as the early end it is, with what the stream
        // gave up to there, which minizip counts even for the block it does not return.
        if (read == Z_BUF_ERROR || read == UNZ_ERRNO) {
            if (rules.damage != nullptr) {
                rules.damage->kind = TUnpackDamage::Kind::StreamEndsEarly;
                rules.damage->written = unztell64(archive);
                rules.damage->expected = info.uncompressed_size;
            }
            return EXTRACT_FAILED;
        }
        if (read < 0) {
            if (rules.damage != nullptr) {
                rules.damage->kind = TUnpackDamage::Kind::BadData;
                rules.damage->readCode = read;
            }
            return EXTRACT_FAILED;
        }
        if (read == 0) break;
        // WriteAll follows a short write with another call, whose failure carries the reason (a
        // write that moves fewer bytes can succeed and leave the last error as it was).
        if (!platform::WriteAll(output.Get(), buffer, static_cast<std::size_t>(read))) {
            if (rules.damage != nullptr) rules.damage->systemError = platform::LastSystemError();
            return UNZ_ERRNO;
        }
        written += static_cast<std::uint32_t>(read);
        if (!GoOnAfterBlock(rules, outputPath, totalSize, static_cast<std::uint32_t>(read))) {
            entry.Close();
            return EXTRACT_CANCELLED;
        }
    }
    // minizip ends a stream that stops before the header's size as if it were complete, and
    // then skips its CRC comparison; whatever it says, the file is whole only with the header's
    // size and CRC.
    if (written != info.uncompressed_size) {
        if (rules.damage != nullptr) {
            rules.damage->kind = TUnpackDamage::Kind::StreamEndsEarly;
            rules.damage->written = written;
            rules.damage->expected = info.uncompressed_size;
        }
        return EXTRACT_FAILED;
    }
    // The whole size has passed, so minizip's close compares the CRC of every byte it handed
    // out, the bytes written, with the header's: one sum of them is enough. Only a mismatch
    // has them summed again, read back from the file, for the damage's numbers.
    result = entry.Close();
    if (result == UNZ_CRCERROR) {
        if (rules.damage != nullptr) {
            rules.damage->kind = TUnpackDamage::Kind::CrcMismatch;
            rules.damage->crc = CrcOfFile(output.Get(), written, buffer, rules.bufferSize);
            rules.damage->expectedCrc = static_cast<std::uint32_t>(info.crc);
        }
        return UNZ_CRCERROR;
    }
    // A file made beforehand has its times set through its handle, after its last write: no
    // second open of it by its name.
    if (intoClaimed) {
        platform::SetFileTimesFromDos(output.Get(), static_cast<std::uint32_t>(info.dosDate));
        output.Reset();
    } else {
        output.Reset();
        SetFileTimeFromDos(outputPath.c_str(), static_cast<std::uint32_t>(info.dosDate));
    }
    if (result == UNZ_OK) {
        unfinished.Keep();
        if (intoClaimed) claimed->kept = true;
    }
    return result;
}

}  // namespace

int ExtractZipFile(const char* archivePath, const char* targetFolder, bool keepStoredPaths, bool overwrite,
                   TUnpackDamage* damage) {
    if (archivePath == nullptr) return EXTRACT_FAILED;
    if (std::strlen(archivePath) > kMaxArchivePathLength) return EXTRACT_FAILED;
    // minizip opens the file itself, with the C library, so it gets the host's name of it.
    OpenArchive archive(unzOpen(platform::ToHostPath(archivePath).c_str()));
    if (archive.Get() == nullptr) {
        if (damage != nullptr) damage->kind = TUnpackDamage::Kind::NotAnArchive;
        return EXTRACT_FAILED;
    }
    const std::string target = targetFolder != nullptr ? std::string(targetFolder) : FolderOfArchive(archivePath);

    CopyRules rules = kFileCopyRules;
    rules.damage = damage;
    ExtractProgress("", -1, -1);
    const int result = UnpackAllEntries(archive.Get(), target.c_str(), keepStoredPaths, overwrite, rules);
    ExtractProgress("", -2, -2);
    return result;
}

int ExtractZipRange(const TArchiveRange& range, const char* targetFolder, bool keepStoredPaths, bool overwrite,
                    TUnpackWatcher* watcher, unsigned nameCodePage, TUnpackDamage* damage) {
    if (targetFolder == nullptr) return EXTRACT_FAILED;
    OpenArchive archive(OpenArchiveRange(range));
    if (archive.Get() == nullptr) {
        if (damage != nullptr) damage->kind = TUnpackDamage::Kind::NotAnArchive;
        return EXTRACT_FAILED;
    }
    const CopyRules rules{kInPlaceCopyBufferSize, watcher, nameCodePage, damage, nullptr, nullptr};
    if (watcher == nullptr) ExtractProgress("", -1, -1);
    const int result = UnpackAllEntries(archive.Get(), targetFolder, keepStoredPaths, overwrite, rules);
    if (watcher == nullptr) ExtractProgress("", -2, -2);
    return result;
}

bool ListZipRangeOutputs(const TArchiveRange& range, const char* targetFolder, bool keepStoredPaths,
                         std::vector<std::string>& outputPaths, unsigned nameCodePage) {
    outputPaths.clear();
    if (targetFolder == nullptr) return false;
    OpenArchive archive(OpenArchiveRange(range));
    if (archive.Get() == nullptr) return false;
    return ListZipOutputs(archive.Get(), targetFolder, keepStoredPaths, outputPaths, nameCodePage);
}

bool ListZipOutputs(unzFile archive, const char* targetFolder, bool keepStoredPaths,
                    std::vector<std::string>& outputPaths, unsigned nameCodePage) {
    outputPaths.clear();
    if (targetFolder == nullptr || archive == nullptr) return false;
    unz_global_info global{};
    if (unzGetGlobalInfo(archive, &global) != UNZ_OK) return false;
    bool listed = true;
    for (uLong i = 0; i < global.number_entry; ++i) {
        unz_file_info info{};
        char name[kExtractNameBufferSize] = {};
        if (unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            listed = false;
            break;
        }
        // The same refusals as the unpacking: such an entry writes nothing.
        const char* bareName = BareName(name);
        if (info.size_filename < kExtractNameBufferSize && !IsFolderEntry(bareName) &&
            !(keepStoredPaths && LeavesTargetFolder(name)))
            outputPaths.push_back(OutputPathOf(targetFolder, name, bareName, keepStoredPaths, nameCodePage));
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            listed = false;
            break;
        }
    }
    // Back at the first entry, where an unpacking of the same archive starts.
    if (global.number_entry > 1) unzGoToFirstFile(archive);
    return listed;
}

int ExtractZipArchive(unzFile archive, const char* targetFolder, bool keepStoredPaths, bool overwrite,
                      TUnpackWatcher* watcher, unsigned nameCodePage, TUnpackDamage* damage, TClaimedOutput* claimed,
                      unsigned char* buffer) {
    // The file made beforehand goes again when the unpacking never reaches its member.
    struct ClaimLeftOver {
        TClaimedOutput* claimed;
        ~ClaimLeftOver() {
            if (claimed != nullptr && claimed->file.IsOpen()) {
                claimed->file.Reset();
                platform::DeleteFile(claimed->path);
            }
        }
    } leftOver{claimed};
    if (targetFolder == nullptr) return EXTRACT_FAILED;
    if (archive == nullptr) {
        if (damage != nullptr) damage->kind = TUnpackDamage::Kind::NotAnArchive;
        return EXTRACT_FAILED;
    }
    const CopyRules rules{kInPlaceCopyBufferSize, watcher, nameCodePage, damage, claimed, buffer};
    if (watcher == nullptr) ExtractProgress("", -1, -1);
    const int result = UnpackAllEntries(archive, targetFolder, keepStoredPaths, overwrite, rules);
    if (watcher == nullptr) ExtractProgress("", -2, -2);
    return result;
}

int ExtractAllEntries(unzFile archive, const char* targetFolder, bool keepStoredPaths, bool overwrite) {
    return UnpackAllEntries(archive, targetFolder, keepStoredPaths, overwrite, kFileCopyRules);
}

int ExtractCurrentEntry(unzFile archive, std::uint32_t totalSize, const char* targetFolder, bool keepStoredPaths,
                        bool overwrite) {
    return UnpackCurrentEntry(archive, totalSize, targetFolder, keepStoredPaths, overwrite, kFileCopyRules);
}

void SetFileTimeFromDos(const char* path, std::uint32_t dosDateTime) {
    if (path == nullptr) return;
    platform::SetFileTimesFromDos(path, dosDateTime);
}

bool ExtractProgress(const char* name, int total, int count) {
    return installedHook == nullptr || installedHook(name, total, count);
}

TExtractProgressHook SetExtractProgressHook(TExtractProgressHook hook) {
    TExtractProgressHook previous = installedHook;
    installedHook = hook;
    return previous;
}
