// Packages for the extraction and launch tests: real package files, written with the package
// writer, whose compressed items are the one-member ZIP archives of the build step's packer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "package/file_container.h"
#include "package/pack_item.h"
#include "package/package_writer.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace qvbtest {

// A DOS date (high word) and time (low word).
inline std::uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
    return platform::JoinDosDateTime({year, month, day, hour, minute, second});
}

// The archive the package stores for a compressed item, made by the build step's own packer:
// one deflated member named memberName with the given time.
inline std::string ZipPayload(const ScratchFolder& scratch, const std::string& memberName, const std::string& content,
                              std::uint32_t dosTime) {
    WriteHostFile(scratch.Host("payload.src"), content);
    std::string archive;
    if (!PackItemAs(scratch.System("payload.src"), memberName, dosTime, archive)) return std::string();
    std::string bytes = ReadHostFile(platform::ToHostPath(archive));
    platform::DeleteFile(archive);
    std::filesystem::remove(scratch.Host("payload.src"));
    return bytes;
}

inline void PutU16(std::string& bytes, std::uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

inline void PutU32(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// A one-member archive around data that is stored as it is given (method 0 or 8), with the CRC
// and uncompressed size the headers are to announce, whether or not the data agrees with them.
inline std::string MemberArchive(const std::string& memberName, std::uint16_t method, const std::string& packed,
                                 std::uint32_t crc, std::uint32_t size, std::uint32_t dosTime) {
    auto common = [&](std::string& out) {
        PutU16(out, 20);  // version needed
        PutU16(out, 0);   // flags
        PutU16(out, method);
        PutU32(out, dosTime);
        PutU32(out, crc);
        PutU32(out, static_cast<std::uint32_t>(packed.size()));
        PutU32(out, size);
        PutU16(out, static_cast<std::uint16_t>(memberName.size()));
        PutU16(out, 0);  // extra field
    };
    std::string archive;
    PutU32(archive, 0x04034b50);
    common(archive);
    archive += memberName;
    archive += packed;
    const std::uint32_t centralAt = static_cast<std::uint32_t>(archive.size());
    PutU32(archive, 0x02014b50);
    PutU16(archive, 20);  // made by
    common(archive);
    PutU16(archive, 0);  // comment
    PutU16(archive, 0);  // disk
    PutU16(archive, 0);  // internal attributes
    PutU32(archive, 0);  // external attributes
    PutU32(archive, 0);  // local header's offset
    archive += memberName;
    const std::uint32_t centralSize = static_cast<std::uint32_t>(archive.size()) - centralAt;
    PutU32(archive, 0x06054b50);
    PutU16(archive, 0);
    PutU16(archive, 0);
    PutU16(archive, 1);
    PutU16(archive, 1);
    PutU32(archive, centralSize);
    PutU32(archive, centralAt);
    PutU16(archive, 0);
    return archive;
}

// A one-member deflated archive made in memory, byte by byte after the ZIP format: the member
// is far larger than the archive, which is what a short write under a file size limit needs
// (the package holding it must stay below the limit).
inline std::string DeflatedArchive(const std::string& memberName, const std::string& content, std::uint32_t dosTime) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
    std::string packed(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&stream);
        return std::string();
    }
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    return MemberArchive(memberName, 8, packed, crc, static_cast<std::uint32_t>(content.size()), dosTime);
}

// A stored item: compressed and placed under its bare name unless told otherwise.
inline TPackageItem ZipItem(const ScratchFolder& scratch, const std::string& path, const std::string& content,
                            std::uint32_t dosTime, std::uint32_t placement = 1) {
    TPackageItem item;
    item.path = path;
    item.payload = ZipPayload(scratch, path, content, dosTime);
    item.placement = placement;
    item.storage = 1;
    item.fileTime = dosTime;
    return item;
}

inline TPackageItem RawItem(const std::string& path, const std::string& content, std::uint32_t dosTime,
                            std::uint32_t placement = 0) {
    TPackageItem item;
    item.path = path;
    item.payload = content;
    item.placement = placement;
    item.storage = 0;
    item.fileTime = dosTime;
    return item;
}

// A luggage record: the path it had on the build machine, where it lies beside the package.
inline TLuggageInfo Luggage(const std::string& path, const std::string& location) {
    TLuggageInfo record;
    SetRecordText(record.path, path.c_str());
    SetRecordText(record.location, location.c_str());
    return record;
}

// The title the reading tests start from: the runtime C:\t\run.exe, compressed and unpacked at
// start, the content file's name C:\t\start.crt, and the given raw items after the runtime.
inline TPackageContents TitleWithRuntime(const ScratchFolder& scratch, std::uint32_t dosTime,
                                         const std::vector<TPackageItem>& rawItems) {
    TPackageContents contents;
    contents.runtimePath = "C:\\t\\run.exe";
    contents.contentPath = "C:\\t\\start.crt";
    contents.items = {ZipItem(scratch, contents.runtimePath, "runtime", dosTime)};
    contents.items.insert(contents.items.end(), rawItems.begin(), rawItems.end());
    return contents;
}

// A small stand-in for the launcher's program image in front of the package.
inline std::string FakeProgramImage() { return std::string("MZ") + std::string(510, '\x90'); }

// The extraction pass of the launcher's start over the open container's unpack list.
inline TPassResult RunListedPass(TFileContainer& container, TPassObserver* progress = nullptr,
                                 const TPassCancel* cancel = nullptr) {
    TItemExtractor extractor = container.Extractor();
    return RunExtractionPass(extractor, container.unpackList, progress, cancel);
}

// The reason of the item taken at index by a pass: its failure as the pass kept it, none (it
// came out whole) for an item the pass keeps nothing of.
inline TItemFailure FailureOf(const TPassResult& pass, int index) {
    const TItemResult* failed = pass.FailureAt(index);
    return failed != nullptr ? failed->failure : TItemFailure();
}

// The names of a pass's failed items, in the order taken.
inline std::vector<std::string> FailedNames(const TPassResult& pass) {
    std::vector<std::string> names;
    for (const TItemResult& item : pass.failures) names.push_back(item.name);
    return names;
}

// A package written into a scratch folder of its own and opened in a container whose working
// folder is scratch\work\ (not created beforehand). The system's temporary folder is
// scratch\tmp\, so a temporary archive left behind would show there.
class OpenTitle {
public:
    OpenTitle() {
        std::filesystem::create_directory(scratch.Host("tmp"));
        environment.SetTempFolder(scratch.Host("tmp").string());
        container.workFolder = scratch.System("work\\");
    }

    bool Write(TPackageContents contents) {
        contents.programImage = qvbtest::FakeProgramImage();
        return WritePackageFile(PackagePath(), contents);
    }

    bool Open(const TPackageContents& contents) {
        if (!Write(contents)) return false;
        // Reads the directory and keeps the file open, unpacking nothing.
        return container.OpenPackage(PackagePath());
    }

    std::string PackagePath() const { return scratch.System("title.exe"); }
    std::filesystem::path Work(const std::string& relative = std::string()) const {
        return relative.empty() ? scratch.Host("work") : scratch.Host("work\\" + relative);
    }
    bool TempFolderEmpty() const { return std::filesystem::is_empty(scratch.Host("tmp")); }

    qvbtest::ScratchFolder scratch;
    qvbtest::ScopedEnvironment environment;
    TFileContainer container{false};
};

}  // namespace qvbtest
