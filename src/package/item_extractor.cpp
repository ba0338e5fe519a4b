#include "package/item_extractor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_pages.h"
#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "package/package_format.h"
#include "package/pe_image.h"
#include "platform/errors.h"
#include "unzip/archive_range.h"
#include "unzip/zip_unpacker.h"

namespace {

TItemFailure Fault(TItemFault what, const std::string& file, std::uint32_t systemError = 0) {
    TItemFailure failure;
    failure.what = what;
    failure.file = file;
    failure.systemError = systemError;
    return failure;
}

// A zipped record must be one archive of exactly one member, all of whose parts lie inside the
// record: the end record (found as the unpacker finds it, at the end or before a comment), the
// central directory right before it, and the local header and data the central header points
// at, before the central directory. The unpacker sees only the record's bytes, so nothing outside
// could be read anyway; this keeps a range that holds another record's archive, or more than one
// member, from being written at all. Three small reads, and a longer one only when the archive
// has a comment; none at all for a record held in memory (held: its length bytes).
TItemFailure CheckOneMember(platform::FileHandle package, std::uint64_t start, std::uint32_t length,
                            const unsigned char* held) {
    // Every part read lies within the record, as the checks below keep it.
    const auto ReadExactlyAt = [package, start, length, held](std::uint64_t at, void* into, std::uint32_t count) {
        if (held == nullptr) return platform::ReadExactlyAt(package, start + at, into, count);
        if (at > length || count > length - at) return false;
        std::memcpy(into, held + at, count);
        return true;
    };
    constexpr std::uint32_t kEndSize = 22;
    constexpr std::uint32_t kCentralSize = 46;
    constexpr std::uint32_t kLocalSize = 30;
    constexpr std::uint32_t kLongestComment = 0xFFFF;
    const TItemFailure shapeless = Fault(TItemFault::NotOneMember, std::string());
    if (length < kEndSize + kCentralSize + kLocalSize) return shapeless;

    std::vector<unsigned char> tail(std::min<std::uint32_t>(length, kEndSize));
    if (!ReadExactlyAt(length - tail.size(), tail.data(), static_cast<std::uint32_t>(tail.size())))
        return Fault(TItemFault::ReadPackage, std::string(), platform::LastSystemError());
    std::uint32_t endAt = length - kEndSize;
    if (LoadU32(tail.data()) != 0x06054b50 || LoadU16(tail.data() + 20) != 0) {
        // The end record may be followed by its comment: search back as minizip does.
        const std::uint32_t span = std::min<std::uint32_t>(length, kEndSize + kLongestComment);
        tail.resize(span);
        if (!ReadExactlyAt(length - span, tail.data(), span))
            return Fault(TItemFault::ReadPackage, std::string(), platform::LastSystemError());
        bool found = false;
        for (std::uint32_t back = kEndSize; back <= span; ++back) {
            const unsigned char* at = tail.data() + span - back;
            if (LoadU32(at) == 0x06054b50 && LoadU16(at + 20) == back - kEndSize) {
                endAt = length - back;
                found = true;
                break;
            }
        }
        if (!found) return shapeless;
        tail.assign(tail.data() + span - (length - endAt), tail.data() + span - (length - endAt) + kEndSize);
    }
    const unsigned char* end = tail.data();
    const std::uint32_t centralSize = LoadU32(end + 12);
    const std::uint32_t centralAt = LoadU32(end + 16);
    if (LoadU16(end + 4) != 0 || LoadU16(end + 6) != 0 || LoadU16(end + 8) != 1 || LoadU16(end + 10) != 1)
        return shapeless;
    if (centralAt > endAt || endAt - centralAt != centralSize || centralSize < kCentralSize) return shapeless;

    unsigned char central[kCentralSize];
    if (!ReadExactlyAt(centralAt, central, kCentralSize))
        return Fault(TItemFault::ReadPackage, std::string(), platform::LastSystemError());
    const std::uint64_t centralLength =
        std::uint64_t(kCentralSize) + LoadU16(central + 28) + LoadU16(central + 30) + LoadU16(central + 32);
    const std::uint32_t localAt = LoadU32(central + 42);
    if (LoadU32(central) != 0x02014b50 || centralLength != centralSize) return shapeless;
    if (std::uint64_t(localAt) + kLocalSize > centralAt) return shapeless;

    unsigned char local[kLocalSize];
    if (!ReadExactlyAt(localAt, local, kLocalSize))
        return Fault(TItemFault::ReadPackage, std::string(), platform::LastSystemError());
    const std::uint64_t dataEnd = std::uint64_t(localAt) + kLocalSize + LoadU16(local + 26) + LoadU16(local + 28) +
                                  LoadU32(central + 20);
    if (LoadU32(local) != 0x04034b50 || dataEnd > centralAt) return shapeless;
    return TItemFailure();
}

}  // namespace

TItemExtractor::TItemExtractor(platform::FileHandle package, MTREE<TFileContainerTreeEntry>& entries,
                               const TRecordIndex& records, const std::string& workFolder, unsigned nameCodePage)
    : package_(package), entries_(entries), records_(records), workFolder_(workFolder), nameCodePage_(nameCodePage),
      folder_(workFolder) {}

TItemFailure TItemExtractor::Find(const std::string& name, TItemPlan& plan) {
    plan = TItemPlan();
    plan.name = name;
    // Without a working folder every target would be relative, that is below whatever the
    // current folder happens to be.
    if (package_ == platform::kNoFile || workFolder_.empty()) return Fault(TItemFault::NotOpen, std::string());

    // What the name finds and what it becomes: the one plan that the tools read titles by.
    const TItemTarget planned = PlanListedItem(entries_, name);
    if (planned.Refused()) return Fault(planned.refusal, std::string());
    const TFileContainerTreeEntry& entry = planned.entry;
    // A damaged entry may name another place, another kind or another range than the writer
    // meant, with every check below passing.
    if (entry.seal.state == TEntrySeal::State::Broken) return Fault(TItemFault::SealBroken, std::string());

    // The record must lie wholly inside the package file before anything is allocated or
    // created: its offset and its length prefix come from the package, which is outside input.
    // Read at its offset rather than by seeking, so that no reader of the open package relies
    // on the file's position. A signed title's certificate table, at the file's end, is no part
    // of the package.
    // The package's end is the same for every item; a failure to find it is asked again.
    if (packageEnd_ < 0) packageEnd_ = PackageEndOf(package_);
    const std::int64_t packageEnd = packageEnd_;
    if (packageEnd < 0) return Fault(TItemFault::ReadPackage, std::string(), platform::LastSystemError());
    TItemFailure outside = Fault(TItemFault::RecordOutside, std::string());
    outside.offset = entry.offset;
    outside.packageEnd = static_cast<std::uint64_t>(packageEnd);
    if (static_cast<std::int64_t>(entry.offset) + 4 > packageEnd) return outside;
    // A small record that the entry places inside the package is read whole, prefix and all, in
    // one call: its checks, its listing and its unpacking then read nothing more. Any other, or
    // one whose read falls short, reads its prefix alone, as every record once did, and meets
    // its failure in the words it always had.
    std::unique_ptr<unsigned char[]> record;
    if (entry.length <= kWholeRecordRead && static_cast<std::int64_t>(entry.length) <= packageEnd - entry.offset - 4) {
        const std::size_t whole = std::size_t(entry.length) + 4;
        record.reset(new (std::nothrow) unsigned char[whole]);
        if (record && platform::ReadFileAt(package_, entry.offset, record.get(), whole) != static_cast<std::int64_t>(whole))
            record.reset();
    }
    unsigned char prefix[4] = {};
    if (record) {
        std::memcpy(prefix, record.get(), sizeof prefix);
    } else {
        const std::int64_t got = platform::ReadFileAt(package_, entry.offset, prefix, sizeof prefix);
        if (got < 0) return Fault(TItemFault::ReadPackage, std::string(), platform::LastSystemError());
        if (got != 4) return outside;
    }
    const std::uint32_t length = LoadU32(prefix);
    if (length > packageEnd - entry.offset - 4) return outside;
    // The prefix and the entry say the same twice; when they differ one of them is damaged, and
    // neither says where the item ends (a longer range reaches into the next record, whose
    // archive the unpacker would then find).
    if (length != entry.length) {
        TItemFailure mismatch = Fault(TItemFault::LengthMismatch, std::string());
        mismatch.prefixLength = length;
        mismatch.entryLength = entry.length;
        return mismatch;
    }
    const TRecordIndex::TOverlap overlap = records_.OverlapOf(entry.offset, length);
    if (overlap.found) {
        TItemFailure overlaps = Fault(TItemFault::RecordOverlaps, std::string());
        overlaps.offset = entry.offset;
        overlaps.other = overlap.other;
        overlaps.otherIsDirectory = overlap.directory;
        return overlaps;
    }
    if (planned.zipped) {
        const TItemFailure shape =
            CheckOneMember(package_, std::uint64_t(entry.offset) + 4, length, record ? record.get() + 4 : nullptr);
        if (shape.Failed()) return shape;
    }

    const std::string targetPath = PathInWorkFolder(workFolder_, nameCodePage_, planned.target);
    // The system's paths end before 260 characters; a longer one would be cut or refused by
    // some calls and not by others.
    if (targetPath.size() >= kMaxPath) return Fault(TItemFault::PathTooLong, targetPath);

    plan.targetPath = targetPath;
    plan.zipped = planned.zipped;
    plan.payloadOffset = std::uint64_t(entry.offset) + 4;
    plan.payloadLength = length;
    plan.fileTime = entry.fileTime;
    plan.sealed = entry.seal.state == TEntrySeal::State::Sound;
    plan.payloadCrc = entry.seal.payloadCrc;
    if (plan.zipped && !GetDriveAndFolder(targetPath, plan.destination)) {
        // A working folder on a network path has no drive: the target's own folder serves.
        plan.destination = targetPath.substr(0, targetPath.find_last_of('\\') + 1);
    }
    if (plan.zipped) {
        // The member must become the target itself. Unpacked, a damaged member name would put
        // the item's bytes under another name, over another item's file perhaps, and only then
        // would the target be found missing. A device name or a name the unpacker refuses is
        // left to the unpacker, which says so in its own words. The archive stays open for the
        // unpacking: one opening, one reading of its directory.
        const TArchiveRange range{package_, plan.payloadOffset, plan.payloadLength};
        plan.archive.reset(record ? OpenArchiveRange(range, std::move(record), 4) : OpenArchiveRange(range));
        const unsigned keyCodePage = nameCodePage_ != 0 ? kUtf8CodePage : kUnknownCodePage;
        if (plan.archive != nullptr &&
            ListZipOutputs(plan.archive.get(), plan.destination.c_str(), /*keepStoredPaths=*/false, plan.outputs,
                           nameCodePage_) &&
            plan.outputs.size() == 1 &&
            !IsWindowsDeviceName(std::string_view(plan.outputs[0]).substr(plan.outputs[0].find_last_of('\\') + 1))) {
            if (WindowsPathKey(plan.outputs[0], keyCodePage) != WindowsPathKey(targetPath, keyCodePage))
                return Fault(TItemFault::OtherMember, targetPath);
            // The member's own spelling names the file, as the unpacker would create it.
            plan.claimPath = plan.outputs[0];
        }
    } else {
        plan.claimPath = targetPath;
        // A raw item read whole is written from what the read brought.
        plan.record = std::move(record);
    }
    return TItemFailure();
}

TItemFailure TItemExtractor::Claim(TItemPlan& plan) {
    if (!plan.claimPath.empty()) {
        switch (folder_.PlacePath(plan.claimPath, plan.place)) {
        case platform::NewFileResult::Created:
            // Its folders are there and its name is taken: the file itself is made by the
            // write, on whichever thread runs it.
            return TItemFailure();
        case platform::NewFileResult::Exists:
            plan.present = true;
            return TItemFailure();
        case platform::NewFileResult::NoFolder:
            return Fault(TItemFault::MakeFolders, plan.targetPath, platform::LastSystemError());
        case platform::NewFileResult::Failed:
        case platform::NewFileResult::Unknown:
            // Asked the usual way below; the write then meets the same failure and says why in
            // the words it always used.
            break;
        }
    }
    // Claimed the usual way, the item's files are made by its write: later claims ask the file
    // system for their names.
    folder_.NoteMadeElsewhere(plan.targetPath);
    for (const std::string& output : plan.outputs) folder_.NoteMadeElsewhere(output);
    if (PathExists(plan.targetPath.c_str())) {
        plan.present = true;
        return TItemFailure();
    }
    if (!CreateFoldersOfPath(plan.targetPath.c_str()))
        return Fault(TItemFault::MakeFolders, plan.targetPath, platform::LastSystemError());
    return TItemFailure();
}

void TItemExtractor::Abandon(TItemPlan& plan) {
    // A place chosen but never made holds nothing.
    plan.place.clear();
    if (!plan.output.IsOpen()) return;
    plan.output.Reset();
    platform::DeleteFile(plan.claimPath);
}

TItemFailure TItemExtractor::Write(TItemPlan& plan, TUnpackWatcher* watcher, unsigned char* buffer) {
    if (plan.present) return TItemFailure();
    if (!plan.place.empty()) {
        // The claim chose the file's place; it is made here, with the presence test in the
        // same step, as the claim would have made it.
        platform::FileHandle file = platform::kNoFile;
        const platform::NewFileResult made = platform::OutputFolder::MakeAt(plan.place, file);
        plan.place.clear();
        switch (made) {
        case platform::NewFileResult::Created:
            plan.output.Reset(file);
            break;
        case platform::NewFileResult::Exists:
            plan.present = true;
            return TItemFailure();
        default:
            // Asked the usual way, as a claim that could not make the file asks: the write
            // below then meets the same failure and says why in the words it always used.
            if (PathExists(plan.targetPath.c_str())) {
                plan.present = true;
                return TItemFailure();
            }
            if (!CreateFoldersOfPath(plan.targetPath.c_str()))
                return Fault(TItemFault::MakeFolders, plan.targetPath, platform::LastSystemError());
            break;
        }
    }
    if (plan.zipped) {
        // The archive is read where it lies in the package. Members lose their stored folders
        // and replace a file of the same name. The unpacker deletes the output of a member that
        // failed; the target goes too, should an earlier member of the archive have written
        // it, so a failed item leaves no file under its name.
        TUnpackDamage damage;
        TClaimedOutput claimed;
        const bool intoClaimed = plan.output.IsOpen();
        if (intoClaimed) {
            claimed.file = std::move(plan.output);
            claimed.path = plan.claimPath;
        }
        int code;
        if (plan.archive != nullptr) {
            code = ExtractZipArchive(plan.archive.get(), plan.destination.c_str(), /*keepStoredPaths=*/false,
                                     /*overwrite=*/true, watcher, nameCodePage_, &damage,
                                     intoClaimed ? &claimed : nullptr, buffer);
            plan.archive.reset();
        } else {
            // Find could not open it: the unpacker tries again and says why it cannot.
            const TArchiveRange range{package_, plan.payloadOffset, plan.payloadLength};
            code = ExtractZipRange(range, plan.destination.c_str(), /*keepStoredPaths=*/false,
                                   /*overwrite=*/true, watcher, nameCodePage_, &damage);
        }
        if (code != UNZ_OK) {
            // The unpacker's code is its reason: after a failed call of its own (a write cut
            // short gives UNZ_ERRNO) it closed and deleted its output before it returned, so the
            // system's code left now would belong to some other call, if to any; it keeps the
            // one of that write in its damage. Its check
            // of the written bytes says by how much they differ from the member's header.
            platform::DeleteFile(plan.targetPath);
            // EXTRACT_FAILED stands for several things; the damage says which of them it was.
            if (damage.kind == TUnpackDamage::Kind::DeviceName) return Fault(TItemFault::MemberDevice, plan.targetPath);
            TItemFailure failure = Fault(TItemFault::Unpack, plan.targetPath);
            failure.unzipCode = code;
            if (damage.kind == TUnpackDamage::Kind::NotAnArchive) {
                failure.unzipCode = UNZ_BADZIPFILE;
            } else if (damage.kind == TUnpackDamage::Kind::BadData) {
                failure.unzipCode = damage.readCode;
            } else {
                failure.damage = damage;
            }
            // A write that fell short has the reason the unpacker took right after it.
            failure.systemError = damage.systemError;
            return failure;
        }
        // An archive whose member carries another name, or none at all, did not give the item.
        // The file made for the member is the target (Find compared the two), so its staying
        // answers that without asking.
        if (intoClaimed ? !claimed.kept : !PathExists(plan.targetPath.c_str()))
            return Fault(TItemFault::OtherMember, plan.targetPath);
        return TItemFailure();
    }

    // A raw item is copied in steps of one buffer, so memory stays the same whatever its size.
    // A read that fails, or a write cut short by a full disk or a file size limit, removes the
    // output again: no byte that was not read is ever written, and no file that is only partly
    // there stays as if it were whole, where every later lookup would take it for the item.
    const std::uint32_t bufferSize = std::min<std::uint32_t>(plan.payloadLength, kInPlaceCopyBufferSize);
    std::unique_ptr<unsigned char[]> ownBuffer;
    // A record read whole by Find needs no buffer and no read.
    const unsigned char* held = plan.record ? plan.record.get() + 4 : nullptr;
    if (held == nullptr && buffer == nullptr) {
        ownBuffer.reset(new (std::nothrow) unsigned char[std::size_t(bufferSize) + 1]);
        if (!ownBuffer) {
            Abandon(plan);
            return Fault(TItemFault::NoMemory, plan.targetPath);
        }
        buffer = ownBuffer.get();
    }
    // Summed as the bytes pass, for the seal's CRC: the item is written once and read once.
    std::uint32_t crc = 0;
    // The file made by the claim, or, claimed the usual way, made now.
    const bool claimed = plan.output.IsOpen();
    {
        platform::File output = claimed ? std::move(plan.output) : platform::File(plan.targetPath, platform::OpenMode::CreateAlways);
        if (!output.IsOpen()) return Fault(TItemFault::CreateFile, plan.targetPath, platform::LastSystemError());
        std::uint64_t done = 0;
        while (done < plan.payloadLength) {
            const std::uint32_t step = static_cast<std::uint32_t>(std::min<std::uint64_t>(bufferSize, plan.payloadLength - done));
            TItemFailure failure;
            const unsigned char* bytes = held != nullptr ? held + done : buffer;
            const std::int64_t got = held != nullptr ? step : platform::ReadFileAt(package_, plan.payloadOffset + done, buffer, step);
            if (got != step) {
                // A read short of a record that lies within the package is a failed read; the
                // system has a reason only when the call itself failed.
                failure = Fault(TItemFault::ReadPackage, plan.targetPath, got < 0 ? platform::LastSystemError() : 0);
            } else if (!platform::WriteAll(output.Get(), bytes, step)) {
                // The platform leaves the reason of a write that fell short (a full disk, a size
                // limit) as the last error.
                failure = Fault(TItemFault::WriteCutShort, plan.targetPath, platform::LastSystemError());
            }
            if (failure.Failed()) {
                output.Reset();
                platform::DeleteFile(plan.targetPath);
                return failure;
            }
            crc = ContinuePayloadCrc(crc, bytes, step);
            done += step;
            // A watcher that says stop (the start was cancelled) ends the copy: what was written
            // goes again, as for a failed write.
            if (watcher != nullptr && !watcher->BlockWritten(plan.targetPath.c_str(), plan.payloadLength, step) &&
                done < plan.payloadLength) {
                output.Reset();
                platform::DeleteFile(plan.targetPath);
                return Fault(TItemFault::Cancelled, plan.targetPath);
            }
        }
        // Through the handle, after the last write: no second open of the file. A file that
        // fails its seal below goes again, time and all.
        if (claimed && !(plan.sealed && crc != plan.payloadCrc)) platform::SetLastWriteTimeDos(output.Get(), plan.fileTime);
    }
    if (plan.sealed && crc != plan.payloadCrc) {
        platform::DeleteFile(plan.targetPath);
        TItemFailure failure = Fault(TItemFault::PayloadCrc, plan.targetPath);
        failure.crc = crc;
        failure.expectedCrc = plan.payloadCrc;
        return failure;
    }
    // Claimed the usual way, set after the handle is closed, through a handle of its own.
    if (!claimed) platform::SetLastWriteTimeDos(plan.targetPath, plan.fileTime);
    return TItemFailure();
}

TItemFailure TItemExtractor::Extract(const std::string& name, std::string& target) {
    TItemPlan plan;
    TItemFailure failure = Find(name, plan);
    if (!failure.Failed()) failure = Claim(plan);
    if (!failure.Failed()) failure = Write(plan, nullptr);
    if (!failure.Failed()) target = plan.targetPath;
    return failure;
}

std::string TItemExtractor::TargetOfEntry(const TFileContainerTreeEntry& entry) {
    const TItemTarget planned = PlanEntry(entry);
    if (planned.Refused()) return std::string();
    return PathInWorkFolder(workFolder_, nameCodePage_, planned.target);
}

std::string TItemExtractor::TargetOfItem(const std::string& name) {
    const TItemTarget planned = PlanListedItem(entries_, name);
    return planned.found ? TargetOfEntry(planned.entry) : std::string();
}
