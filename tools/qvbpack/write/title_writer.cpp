#include "write/title_writer.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "base/path_helpers.h"
#include "cli/progress.h"
#include "package/directory_block.h"
#include "package/package_format.h"
#include "package/pe_image.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "text/host_paths.h"
#include "write/file_copy.h"
#include "write/leftovers.h"
#include "write/parallel_pack.h"

namespace qvbpack {

namespace {

constexpr std::uint64_t kMaxTitleSize = 0xFFFFFFFFull;  // offsets in the directory are 32-bit
constexpr std::size_t kJoinedWrite = 64 * 1024;  // archives up to this size go out with their length

// Every entry carries a seal of its record's payload (package_format.h), written into the
// unused bytes after its path's NUL when the directory is encoded: readers that know it check
// the entry and the payload, raw ones above all, which have no check of their own; other readers
// never see it.
void SealEntry(TFileContainerTreeEntry& entry, std::uint32_t payloadCrc) { entry.seal = TEntrySeal::Of(payloadCrc); }

class TitleWriter {
public:
    TitleWriter(const ResolvedTitle& title, bool progress, std::vector<std::string>& errors)
        : title_(title), progress_(progress), errors_(errors) {}

    bool Run() { return Write(); }

private:
    bool Fail(const std::string& message) {
        errors_.push_back(message);
        return false;
    }

    // True (with the message) when the user interrupted the build; the owners of the
    // temporary files remove them on the way out.
    bool Interrupted() {
        if (!platform::InterruptRequested()) return false;
        errors_.push_back(title_.outputShown + ": interrupted; nothing was written, the old title stays as it was");
        return true;
    }

    // Makes the output's folder when it is missing, as an archiver's create mode does; says so
    // on a terminal, where someone may not expect a new folder.
    bool MakeOutputFolder() {
        // A user's path on Windows may hold forward slashes, which the system takes for
        // backslashes; the folder helpers split at backslashes only.
        std::string output = title_.output;
        for (char& c : output)
            if (c == '/') c = '\\';
        const std::size_t slash = output.rfind('\\');
        if (slash == std::string::npos) return true;
        const std::string folder = output.substr(0, slash + 1);
        if (IsFolder(folder.c_str())) return true;
        if (!CreateFoldersOfPath(output.c_str()) && !IsFolder(folder.c_str()))
            return Fail(title_.outputShown + ": cannot make the output's folder" + SystemReason());
        if (progress_) {
            const std::string shown = FsText(FsPath(title_.outputShown).parent_path());
            std::cerr << "qvbpack: made the folder " << (shown.empty() ? platform::ToHostPath(folder) : shown) << "\n";
        }
        return true;
    }

    bool Write() {
        if (!MakeOutputFolder()) return false;
        // What a killed build of this output left behind goes first.
        CollectLeftovers(title_.output);
        // Beside the output, so the final rename stays on one file system.
        platform::File out;
        const std::string temporary = CreateBesideOutput(title_.output, out);
        if (temporary.empty()) return Fail(title_.outputShown + ": cannot create a file in the output's folder" + SystemReason());
        FileRemover removeTemporary(temporary);

        ProgressLine progress(progress_, title_.launcherSize + title_.itemBytes);
        progress.Begin("launcher");
        if (title_.branded) {
            // The publisher's icon and texts are in the image already; the package follows it.
            if (!platform::WriteAll(out.Get(), title_.brandedImage.data(), title_.brandedImage.size()))
                return Fail(temporary + ": cannot write the launcher's image" + SystemReason());
            progress.Advance(title_.brandedImage.size());
        } else if (!AppendFile(out.Get(), title_.launcher, title_.launcherSize, &progress)) {
            return !Interrupted() && Fail(title_.launcherShown + ": cannot copy the launcher into " + temporary + SystemReason());
        }
        std::uint64_t position = title_.launcherSize;

        TDirectoryBlock directory;
        directory.packageFlags = title_.packageFlags;
        // Compressed items first, in the order given, which is also the unpack order; the raw
        // items, which nothing unpacks, after them.
        std::vector<const ResolvedItem*> order;
        for (bool raw : {false, true})
            for (const ResolvedItem& item : title_.items)
                if ((item.kind == ItemKind::Raw) == raw) order.push_back(&item);
        // The compressed ones are packed on worker threads ahead of the writer, which takes
        // them in this order.
        std::vector<PackJob> jobs;
        jobs.reserve(order.size());
        for (const ResolvedItem* item : order)
            if (item->kind != ItemKind::Raw)
                jobs.push_back({&item->source, &item->found, &MemberNameOf(*item), item->fileTime, item->size, item->fileTimeIsOwn});
        ParallelPacker packer(std::move(jobs), PackThreadCount(), title_.output);
        std::uint64_t packedBytesShown = 0;
        const auto showPacking = [&] {
            const std::uint64_t done = packer.BytesDone();
            progress.Advance(done - packedBytesShown);
            packedBytesShown = done;
        };
        std::size_t nextJob = 0;
        for (const ResolvedItem* item : order) {
            const bool raw = item->kind == ItemKind::Raw;
            if (Interrupted()) return false;
            progress.Begin(item->shownPath);
            TFileContainerTreeEntry entry;
            if (raw) {
                if (!AppendItem(out.Get(), *item, nullptr, position, entry, progress)) return false;
            } else {
                PackedItem& packed = packer.Take(nextJob, showPacking);
                showPacking();
                const bool appended = AppendItem(out.Get(), *item, &packed, position, entry, progress);
                packer.Release(nextJob++);
                if (!appended) return false;
            }
            directory.entries.push_back(entry);
            if (!raw) directory.unpackNames.push_back(item->storedPath);
            if (item->kind == ItemKind::Runtime) directory.runtimePath = item->storedPath;
            if (item->kind == ItemKind::Content) directory.contentPath = item->storedPath;
        }
        for (const ResolvedLuggage& luggage : title_.luggage) {
            TLuggageInfo info;
            SetRecordText(info.path, luggage.storedPath.c_str());
            SetRecordText(info.location, luggage.location.c_str());
            (luggage.folder ? directory.luggageFolders : directory.luggageFiles).push_back(info);
        }

        std::string block;
        // Aligned, so that a signing tool appends its certificate table right behind the
        // trailer: the zero bytes go before the directory block, which ends where the trailer
        // begins.
        AppendDirectoryBlock(directory, position, block, true);
        if (position + block.size() > kMaxTitleSize)
            return Fail(title_.outputShown + ": the title would exceed 4 GiB, which its 32-bit offsets cannot address");
        if (Interrupted()) return false;
        if (!platform::WriteAll(out.Get(), block.data(), block.size()))
            return Fail(temporary + ": cannot write the package directory" + SystemReason());
        // The launcher's own checksum does not fit the title; signing tools and the system's
        // checks of a signed program compare it with the file's.
        TPeHeaders headers;
        if (ReadPeHeaders(out.Get(), headers) && !StampPeChecksum(out.Get()))
            return Fail(temporary + ": cannot write the title's checksum" + SystemReason());
        progress.Finish();
        if (!platform::CloseFile(out.Release())) return Fail(temporary + ": cannot finish writing" + SystemReason());

        std::error_code ec;
        std::filesystem::rename(FsPath(platform::ToHostPath(temporary)), FsPath(platform::ToHostPath(title_.output)), ec);
        if (ec) return Fail(title_.outputShown + ": cannot replace it with the new title (" + ec.message() + ")");
        removeTemporary.Keep();
        return true;
    }

    // Appends one item: a raw one straight from its file, a compressed one from its packed
    // archive.
    bool AppendItem(platform::FileHandle out, const ResolvedItem& item, const PackedItem* packed,
                    std::uint64_t& position, TFileContainerTreeEntry& entry, ProgressLine& progress) {
        const bool zip = packed != nullptr;
        if (zip && !packed->ok) return !Interrupted() && Fail(Where(item.origin) + item.source + ": " + packed->error);
        const bool inMemory = zip && packed->archivePath.empty();
        const std::string payload = !zip ? item.source : packed->archivePath;
        std::uint64_t length = 0;
        std::string error;
        if (inMemory)
            length = packed->bytes.size();
        else if (!ProbeFile(payload, length, error))
            return Fail(payload + ": " + error);
        if (position + 4 + length > kMaxTitleSize)
            return Fail(title_.outputShown + ": the title would exceed 4 GiB, which its 32-bit offsets cannot address");

        SetRecordText(entry.path, item.storedPath.c_str());
        // A placed item lands at its altPath below the working folder (placement bit clear);
        // runtimes still read it in place by its stored path.
        SetRecordText(entry.altPath, item.altPath.c_str());
        entry.offset = static_cast<std::uint32_t>(position);
        entry.length = static_cast<std::uint32_t>(length);
        entry.auxValue = zip ? 0 : kDefaultAuxValue;
        entry.placement = item.flat ? kPlacementBareName : 0;
        entry.storage = zip ? kStorageZipped : 0;
        entry.fileTime = item.fileTime;

        unsigned char prefix[4];
        StoreU32(prefix, entry.length);
        // The archive's own bytes count for nothing on the bar: the source's bytes moved it
        // while they were packed.
        std::uint32_t payloadCrc = 0;
        if (inMemory) {
            // The length and a small archive in one write: a title of many small items pays
            // one system call for each.
            const std::size_t size = packed->bytes.size();
            const bool together = size <= kJoinedWrite;
            if (together) {
                joined_.assign(prefix, prefix + 4);
                joined_.insert(joined_.end(), packed->bytes.begin(), packed->bytes.end());
            }
            if (!(together ? platform::WriteAll(out, joined_.data(), joined_.size())
                           : platform::WriteAll(out, prefix, 4) && platform::WriteAll(out, packed->bytes.data(), size)))
                return Fail(title_.outputShown + ": cannot write the title" + SystemReason());
            payloadCrc = ContinuePayloadCrc(0, packed->bytes.data(), size);
        } else if (!platform::WriteAll(out, prefix, 4)) {
            return Fail(title_.outputShown + ": cannot write the title" + SystemReason());
        } else if (!AppendFile(out, payload, length, zip ? nullptr : &progress, &payloadCrc)) {
            return !Interrupted() &&
                   Fail(item.source + ": cannot copy it into the title (did it change during the build?)" + SystemReason());
        }
        SealEntry(entry, payloadCrc);
        position += 4 + length;
        return true;
    }

    const ResolvedTitle& title_;
    const bool progress_;
    std::vector<std::string>& errors_;
    std::vector<unsigned char> joined_;  // a small item's length and archive, written at once
};

}  // namespace

bool WriteTitle(const ResolvedTitle& title, bool progress, std::vector<std::string>& errors) {
    return TitleWriter(title, progress, errors).Run();
}

}  // namespace qvbpack
