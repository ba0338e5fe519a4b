#include "in_place_read.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/path_helpers.h"
#include "package/package_format.h"
#include "package/package_reader.h"

namespace {

bool EndsWithJpg(const std::string& path) {
    return EndsWithNoCase(path.c_str(), ".jpg") || EndsWithNoCase(path.c_str(), ".jpeg");
}

// The name after the last backslash, for the window, where whole build paths would not fit.
std::string BareName(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the located payload in pieces, as a runtime that shows a large picture would, and
// looks at its first two bytes: a JPEG file begins with the start-of-image marker FF D8.
std::uint32_t ReadPayload(TPackageReader& reader, bool& jpeg) {
    unsigned char piece[16384];
    std::uint32_t total = 0;
    jpeg = false;
    for (std::int64_t got; (got = reader.Read(piece, sizeof piece)) > 0;) {
        if (total == 0) jpeg = got >= 2 && piece[0] == 0xFF && piece[1] == 0xD8;
        total += static_cast<std::uint32_t>(got);
    }
    return total;
}

void AddLuggage(TPackageReader& reader, MTREE<TLuggageInfo>& tree, bool folder, TInPlaceRead& result,
                std::vector<std::string>& foundNames) {
    for (int rank = 0; rank < tree.Count(); ++rank) {
        TLuggageInfo record;
        if (!tree.GetAt(rank, &record)) continue;
        std::string place;
        // Resolved exactly as a runtime asks for it: by the build machine's path.
        if (!reader.FindLuggage(record.path, folder, place)) place = "(not found by its own path)";
        const bool present = folder ? IsFolder(place.c_str()) : PathExists(place.c_str()) && !IsFolder(place.c_str());
        result.report += std::string(folder ? "luggage folder: " : "luggage: ") + (present ? "present " : "missing ") +
                         record.path + " -> " + place + "\n";
        if (present) foundNames.push_back(BareName(folder ? place.substr(0, place.size() - 1) : place));
    }
}

}  // namespace

TInPlaceRead ReadTitleInPlace(const std::string& packagePath) {
    TInPlaceRead result;
    TPackageReader reader;
    result.opened = !packagePath.empty() && reader.Open(packagePath);
    result.report = std::string("package open: ") + (result.opened ? "yes" : "no") + "\n";
    if (!result.opened) {
        result.rawItemsRead = false;
        result.shown = "Package NOT readable in place\n";
        return result;
    }

    const std::vector<TFileContainerTreeEntry> entries = reader.Entries();
    std::string shownRaw;
    for (const TFileContainerTreeEntry& entry : entries) {
        const bool zipped = IsZipped(entry);
        result.report += std::string("stored: ") + (zipped ? "zip " : "raw ") + std::to_string(entry.length) + " " +
                         entry.path + "\n";
    }
    for (const TFileContainerTreeEntry& entry : entries) {
        if (IsZipped(entry)) continue;
        std::uint32_t length = 0;
        TFileContainerTreeEntry located;
        bool jpeg = false;
        std::uint32_t read = 0;
        if (reader.Locate(entry.path, length, located)) read = ReadPayload(reader, jpeg);
        const bool whole = read == length && read == entry.length;
        if (!whole || (EndsWithJpg(entry.path) && !jpeg)) result.rawItemsRead = false;
        result.report += "raw item: " + std::to_string(read) + " of " + std::to_string(entry.length) +
                         (jpeg ? " jpeg " : " other ") + entry.path + "\n";
        shownRaw += BareName(entry.path) + ": " + std::to_string(read) + " bytes read in place" +
                    (jpeg ? ", JPEG picture (FF D8)" : "") + "\n";
    }

    std::vector<std::string> beside;
    AddLuggage(reader, reader.Container()->luggageFiles, false, result, beside);
    AddLuggage(reader, reader.Container()->luggageFolders, true, result, beside);

    result.shown = "Package: " + std::to_string(entries.size()) + " stored items\n" + shownRaw;
    if (!beside.empty()) {
        result.shown += "Beside the title:";
        for (const std::string& name : beside) result.shown += " " + name;
        result.shown += "\n";
    }
    return result;
}
