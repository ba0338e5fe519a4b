#include "read/verify.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <unordered_map>

#include "base/path_helpers.h"
#include "brand/branding.h"
#include "brand/pe_sections.h"
#include "base/windows_names.h"
#include "package/file_container.h"
#include "package/item_failure.h"
#include "package/item_plan.h"
#include "package/package_format.h"
#include "names/stored_names.h"
#include "read/unpack_plan.h"
#include "platform/errors.h"
#include "package/pe_image.h"
#include "platform/files.h"
#include "platform/text.h"
#include "names/target_room.h"
#include "read/title_inspect.h"
#include "read/zip_check.h"

namespace qvbpack {

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The CRC-32 of the record's payload, read in steps; false when it cannot be read.
bool PayloadCrcOf(platform::FileHandle file, std::uint64_t at, std::uint32_t length, std::uint32_t& crc) {
    constexpr std::uint32_t kStep = 256 * 1024;
    std::vector<unsigned char> block(std::min(length, kStep));
    crc = 0;
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t step = std::min(length - done, kStep);
        if (!platform::ReadExactlyAt(file, at + done, block.data(), step)) return false;
        crc = ContinuePayloadCrc(crc, block.data(), step);
        done += step;
    }
    return true;
}

void CheckEntry(platform::FileHandle file, const InspectedTitle& title, const InspectedEntry& entry,
                std::vector<std::string>& problems) {
    const std::string label = "entry " + Quote(entry.path) + ": ";
    if (!entry.pathTerminated) problems.push_back(label + "path has no terminating NUL within 260 bytes");
    if (!entry.altPathTerminated) problems.push_back(label + "altPath has no terminating NUL within 260 bytes");
    if (entry.path.empty()) problems.push_back("an entry has an empty path");
    // The same words as the extraction's for the same damage; the checks below still say
    // what the damage did to the entry's fields.
    if (entry.seal.state == TEntrySeal::State::Broken) problems.push_back(label + FaultWords(TItemFault::SealBroken));

    // The record, prefix and payload, must lie between the program image and the directory.
    const std::uint64_t recordEnd = static_cast<std::uint64_t>(entry.offset) + 4 + entry.length;
    const TPackageEnd& end = title.packageEnd;
    if (end.signature == TitleSignature::BeforePackage && entry.offset < end.certificateTableAt + end.certificateTableSize &&
        recordEnd > end.certificateTableAt) {
        problems.push_back(label + "record at offset " + std::to_string(entry.offset) + " with " +
                           std::to_string(entry.length) + " bytes overlaps the certificate table at " +
                           std::to_string(end.certificateTableAt));
        return;
    }
    if (recordEnd > title.directoryOffset) {
        problems.push_back(label + "record at offset " + std::to_string(entry.offset) + " with " +
                           std::to_string(entry.length) + " bytes runs into the directory at " +
                           std::to_string(title.directoryOffset));
        return;
    }
    unsigned char prefix[4] = {};
    if (platform::SeekFile(file, entry.offset, platform::SeekOrigin::Begin) < 0 ||
        platform::ReadFile(file, prefix, 4) != 4) {
        problems.push_back(label + "cannot read the length prefix");
        return;
    }
    const std::uint32_t stored = LoadU32(prefix);
    if (stored != entry.length) {
        problems.push_back(label + "length prefix " + std::to_string(stored) + " differs from the entry's length " +
                           std::to_string(entry.length));
        return;
    }
    if (entry.seal.state == TEntrySeal::State::Sound) {
        TItemFailure crcFailure;
        crcFailure.what = TItemFault::PayloadCrc;
        crcFailure.expectedCrc = entry.seal.payloadCrc;
        if (!PayloadCrcOf(file, static_cast<std::uint64_t>(entry.offset) + 4, entry.length, crcFailure.crc)) {
            problems.push_back(label + "cannot read the payload");
            return;
        }
        if (crcFailure.crc != crcFailure.expectedCrc) problems.push_back(label + DescribeFailure(crcFailure));
    }
    if (IsZipped(entry)) {
        std::vector<std::string> zipProblems;
        const bool renamed = !entry.altPath.empty();
        CheckZipPayload(file, static_cast<std::uint64_t>(entry.offset) + 4, entry.length,
                        {renamed ? entry.altPath : entry.path, entry.fileTime, renamed ? "altPath" : "path"}, zipProblems);
        for (const std::string& p : zipProblems) problems.push_back(label + p);
    }
}

void CheckOverlaps(const InspectedTitle& title, std::vector<std::string>& problems) {
    std::vector<const InspectedEntry*> byOffset;
    for (const InspectedEntry& e : title.entries) byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const InspectedEntry* a, const InspectedEntry* b) { return a->offset < b->offset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        const InspectedEntry& a = *byOffset[i - 1];
        const InspectedEntry& b = *byOffset[i];
        if (static_cast<std::uint64_t>(a.offset) + 4 + a.length > b.offset)
            problems.push_back("entries " + Quote(a.path) + " and " + Quote(b.path) + " overlap in the file");
    }
}

// Texts grouped by name, as a Windows file system takes names of codePage; built by key, in
// linear time.
class SameNameGroups {
public:
    SameNameGroups(const std::vector<std::string>& names, unsigned codePage) : place_(names.size()) {
        std::unordered_map<std::string, std::size_t> groupOfKey;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto [at, isNew] = groupOfKey.emplace(WindowsNameKey(names[i], codePage), groups_.size());
            if (isNew) groups_.emplace_back();
            place_[i] = {at->second, groups_[at->second].size()};
            groups_[at->second].push_back(i);
        }
    }
    // The positions, ascending, of the texts after text i that are one name with it.
    std::span<const std::size_t> LaterThan(std::size_t i) const {
        const std::vector<std::size_t>& group = groups_[place_[i].first];
        return std::span<const std::size_t>(group).subspan(place_[i].second + 1);
    }

private:
    std::vector<std::vector<std::size_t>> groups_;
    std::vector<std::pair<std::size_t, std::size_t>> place_;  // group and place in it of each text
};

void CheckNames(const InspectedTitle& title, unsigned codePage, std::vector<std::string>& problems) {
    std::vector<std::string> paths;
    paths.reserve(title.entries.size());
    for (const InspectedEntry& e : title.entries) paths.push_back(e.path);
    // One line for every pair of equal names, the earlier entry first: the launcher's lookup
    // may find either, and only one file of that name can come out.
    const SameNameGroups groups(paths, codePage);
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (std::size_t j : groups.LaterThan(i))
            problems.push_back("two entries are named " + Quote(paths[i]) + " and " + Quote(paths[j]) +
                               " (names are compared as Windows compares them, without regard to case)");
    for (const InspectedEntry& entry : title.entries) {
        if (entry.path.empty()) continue;
        // Every lookup trims the name it is given, so this entry's own name never finds it.
        if (LookupKey(entry.path) != entry.path)
            problems.push_back("entry " + Quote(entry.path) +
                               " can never be found: the launcher looks names up without the blanks around them");
        const std::string forbidden = ForbiddenCharacterIn(entry.path);
        if (!forbidden.empty())
            problems.push_back("entry " + Quote(entry.path) + " holds a character that Windows names cannot (" +
                               forbidden + ")");
    }
}

// The unpack list as the launcher's start takes it, through the launcher's own reader and
// the extraction's own plan of every item.
void CheckListedItems(const std::string& systemPath, unsigned codePage, DirectoryBlockBytes& block,
                      std::vector<std::string>& problems) {
    TFileContainer reader(false);
    // From the block the independent reading read, rather than a second read of it.
    const TStoredDirectory stored = block.Stored();  // used up by the load
    const bool opened = reader.OpenPackage(systemPath, &stored);
    block = DirectoryBlockBytes();
    if (!opened) {
        problems.push_back("the launcher's reader cannot read the directory");
        return;
    }
    const std::vector<ListedItem> items = PlanUnpackList(reader, codePage);
    for (const ListedItem& item : items)
        if (!item.plan.found)
            problems.push_back("unpack name " + Quote(item.name) + " has no entry");
        else if (!item.problem.empty())
            problems.push_back("unpack name " + Quote(item.name) + " is not unpacked whole by the launcher: " + item.problem);

    // The launcher starts the runtime by its bare name in the working folder and hands it the
    // content file's bare name, so listed items must become files of exactly those names.
    auto checkStarted = [&](const std::string& path, const char* what) {
        std::string bareName;
        if (path.empty()) {
            problems.push_back(std::string(what) + " path is empty");
            return;
        }
        if (!GetFileName(path, bareName)) {
            problems.push_back(std::string(what) + " path " + Quote(path) + " names no file");
            return;
        }
        const std::string key = FileKey(bareName, codePage);
        const bool made = std::any_of(items.begin(), items.end(), [&](const ListedItem& item) {
            return item.problem.empty() && FileKey(item.plan.file, codePage) == key;
        });
        if (made) return;
        // Told apart for whoever mends the title: a name that no entry's target carries wants
        // an item; one that an unlisted entry, or one placed below its whole path, carries
        // wants the list or the placement changed. The launcher starts nothing either way.
        bool anyEntry = false;
        for (int rank = 0; rank < reader.entries.Count() && !anyEntry; ++rank) {
            TFileContainerTreeEntry entry;
            if (!reader.entries.GetAt(rank, &entry)) continue;
            const TItemTarget plan = PlanEntry(entry);
            std::string targetName;
            anyEntry = !plan.Refused() && GetFileName(plan.target, targetName) && FileKey(targetName, codePage) == key;
        }
        if (!anyEntry)
            problems.push_back(std::string(what) + " " + Quote(path) + " has no entry: no item of the package becomes "
                               "the file " + Quote(bareName) + " in the working folder, so the launcher starts nothing");
        else
            problems.push_back(std::string(what) + " " + Quote(path) + " is not among the unpacked items: no listed item "
                               "becomes the file " + Quote(bareName) + " in the working folder, so the launcher starts "
                               "nothing");
    };
    checkStarted(reader.runtimePath, "runtime");
    checkStarted(reader.contentPath, "content file");
}

void CheckLuggage(const std::vector<InspectedLuggage>& records, bool folders, unsigned codePage,
                  std::vector<std::string>& problems) {
    const char* kind = folders ? "luggage folder " : "luggage file ";
    std::vector<std::string> paths;
    paths.reserve(records.size());
    for (const InspectedLuggage& r : records) paths.push_back(r.path);
    const SameNameGroups groups(paths, codePage);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const InspectedLuggage& r = records[i];
        const std::string label = kind + Quote(r.path) + ": ";
        if (!r.pathTerminated || !r.locationTerminated)
            problems.push_back(label + "text field without a terminating NUL within 260 bytes");
        if (r.path.empty()) problems.push_back(std::string(kind) + "with an empty path");
        if (folders && !r.path.empty() && r.path.back() != '\\')
            problems.push_back(label + "folder path does not end in a backslash");
        if (!StartsWithDriveRoot(r.location))
            problems.push_back(label + "location " + Quote(r.location) + " does not start with a drive root");
        for (std::size_t k = 0; k < groups.LaterThan(i).size(); ++k) problems.push_back(label + "listed twice");
    }
}

// The program image in front of the package, as far as the file holds it; empty for a file
// that is no PE image.
std::string ReadProgramImage(platform::FileHandle file) {
    const std::int64_t size = platform::FileSize(file);
    if (size <= 0) return {};
    std::string headers(static_cast<std::size_t>(std::min<std::int64_t>(size, 64 * 1024)), '\0');
    std::uint64_t end = 0;
    if (!platform::ReadExactlyAt(file, 0, headers.data(), headers.size()) || !brand::ProgramImageEnd(headers, end))
        return {};
    std::string image(static_cast<std::size_t>(std::min<std::uint64_t>(end, static_cast<std::uint64_t>(size))), '\0');
    if (!platform::ReadExactlyAt(file, 0, image.data(), image.size())) return {};
    return image;
}

// The launcher's resource tree is read by the system when the title starts and by Explorer
// when it shows the file: its bounds are checked like every other structure of the title.
void CheckResources(platform::FileHandle file, std::vector<std::string>& problems) {
    const std::string image = ReadProgramImage(file);
    if (image.empty()) return;
    std::string problem;
    brand::DescribeBranding(image, problem);
    if (!problem.empty()) problems.push_back(problem);
}

}  // namespace

std::vector<std::string> VerifyTitle(const std::string& systemPath) {
    VerifyReport report = VerifyTitleReport(systemPath);
    if (!report.opened) report.problems.push_back("cannot open the file (" + report.openError + ")");
    return report.problems;
}

VerifyReport VerifyTitleReport(const std::string& systemPath, unsigned codePage) {
    VerifyReport report;
    std::vector<std::string>& problems = report.problems;
    platform::File file(systemPath, platform::OpenMode::Read);
    if (!file.IsOpen()) {
        report.openError = platform::SystemErrorText(platform::LastSystemError());
        return report;
    }
    report.opened = true;
    InspectedTitle title;
    DirectoryBlockBytes block;
    const bool readable = InspectTitle(file.Get(), title, problems, &block);
    report.hasPackage = title.hasPackage;
    if (!readable) return report;
    for (const InspectedEntry& entry : title.entries) CheckEntry(file.Get(), title, entry, problems);
    CheckOverlaps(title, problems);
    CheckNames(title, codePage, problems);
    CheckListedItems(systemPath, codePage, block, problems);
    CheckLuggage(title.luggageFiles, false, codePage, problems);
    CheckLuggage(title.luggageFolders, true, codePage, problems);
    CheckResources(file.Get(), problems);
    return report;
}

std::vector<std::string> DescribeImage(const std::string& systemPath) {
    std::vector<std::string> lines;
    platform::File file(systemPath, platform::OpenMode::Read);
    TPeHeaders headers;
    // A title whose launcher is no Windows program has neither; nothing to say.
    if (!file.IsOpen() || !ReadPeHeaders(file.Get(), headers)) return lines;
    unsigned char stored[4] = {};
    const std::int64_t computed = ComputePeChecksum(file.Get(), headers.checksumAt);
    if (computed < 0 ||
        platform::SeekFile(file.Get(), static_cast<std::int64_t>(headers.checksumAt), platform::SeekOrigin::Begin) < 0 ||
        platform::ReadFile(file.Get(), stored, 4) != 4) {
        lines.push_back("checksum: cannot be read");
    } else {
        const std::uint32_t storedValue = static_cast<std::uint32_t>(stored[0]) | (static_cast<std::uint32_t>(stored[1]) << 8) |
                                          (static_cast<std::uint32_t>(stored[2]) << 16) |
                                          (static_cast<std::uint32_t>(stored[3]) << 24);
        char line[96];
        if (storedValue == static_cast<std::uint32_t>(computed))
            std::snprintf(line, sizeof line, "checksum: valid (0x%08x)", storedValue);
        else
            std::snprintf(line, sizeof line, "checksum: invalid (stored 0x%08x, the file's is 0x%08x)", storedValue,
                          static_cast<unsigned>(computed));
        lines.push_back(line);
    }

    TPackageEnd end;
    if (!LocatePackageEnd(file.Get(), end)) {
        lines.push_back("signature: the security directory names no sound certificate table");
    } else if (end.signature == TitleSignature::None) {
        lines.push_back("signature: none");
    } else if (end.signature == TitleSignature::CoversPackage) {
        lines.push_back("signature: present, " + std::to_string(end.certificateTableSize) +
                        "-byte certificate table behind the package; it covers the package");
    } else {
        lines.push_back("signature: present, but the certificate table lies before the package; it does not cover the "
                        "package (the launcher was signed before the package was added)");
    }
    // What Explorer shows of the title: its icon, its version strings, and the box's caption.
    std::string problem;
    for (const std::string& line : brand::DescribeBranding(ReadProgramImage(file.Get()), problem)) lines.push_back(line);
    return lines;
}

}  // namespace qvbpack
