#include "listing.h"

#include <cstdio>

#include "base/name_index.h"
#include "dos_time.h"
#include "luggage_places.h"
#include "package/package_format.h"

namespace qvbpack {

namespace {

// #, kind, unpack order and placement, offset, length, time, path.
constexpr const char* kRow = "%3s  %-4s  %-9s %10s %10s  %-19s  %s\n";

std::vector<std::string> EntryPaths(const InspectedTitle& title) {
    std::vector<std::string> paths;
    paths.reserve(title.entries.size());
    for (const InspectedEntry& e : title.entries) paths.push_back(e.path);
    return paths;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Only bit 0 of either field has a meaning; the words name what it says.
const char* StorageWord(const InspectedEntry& entry) { return IsZipped(entry) ? "zip" : "raw"; }
const char* PlacementWord(const InspectedEntry& entry) { return UnpacksByBareName(entry) ? "flat" : "tree"; }

std::string JsonLuggage(const std::vector<InspectedLuggage>& records) {
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        out += "{\"path\": " + Json(records[i].path) + ", \"location\": " + Json(records[i].location) +
               ", \"place\": " + (records[i].placeFound ? Json(records[i].place) : std::string("null")) +
               ", \"present\": " + (!records[i].placeChecked ? "null" : records[i].placePresent ? "true" : "false") +
               "}";
    }
    return out + (records.empty() ? "]" : "\n  ]");
}

}  // namespace

std::string FormatTable(const InspectedTitle& title) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "package at offset %u of %llu bytes, flags %u\n", title.directoryOffset,
                  static_cast<unsigned long long>(title.fileSize), title.packageFlags);
    out += line;
    out += "runtime: " + title.runtimePath + "\n";
    out += "content: " + title.contentPath + "\n\n";

    std::snprintf(line, sizeof line, kRow, "#", "kind", "unpack", "offset", "length", "time", "path");
    out += line;
    const NoCaseNameIndex unpackIndex(title.unpackNames);
    for (const InspectedEntry& e : title.entries) {
        // The place of the first unpack name that equals the entry's, counted from 1.
        const int order = unpackIndex.FirstEqual(e.path) + 1;
        const std::string orderText = order > 0 ? std::to_string(order) : "-";
        const char* kind = StorageWord(e);
        const std::string placement = order == 0 ? "" : std::string(" ") + PlacementWord(e);
        std::snprintf(line, sizeof line, kRow, orderText.c_str(), kind,
                      (std::string(order > 0 ? "yes" : "no") + placement).c_str(), std::to_string(e.offset).c_str(),
                      std::to_string(e.length).c_str(), FormatDosTime(e.fileTime).c_str(), e.path.c_str());
        out += line;
        if (!e.altPath.empty()) out += "     (named " + e.altPath + " outside the package)\n";
    }
    const NoCaseNameIndex entryIndex(EntryPaths(title));
    for (const std::string& name : title.unpackNames)
        if (!entryIndex.Contains(name)) out += "  (unpack name without an entry: " + name + ")\n";
    if (!title.luggageFiles.empty() || !title.luggageFolders.empty()) {
        // Each record, then where the launcher's lookup finds it beside this title.
        out += "\nluggage beside the package:\n";
        for (const InspectedLuggage& l : title.luggageFiles)
            out += "  file    " + l.path + "  ->  " + l.location + "\n          = " + DescribePlace(l) + "\n";
        for (const InspectedLuggage& l : title.luggageFolders)
            out += "  folder  " + l.path + "  ->  " + l.location + "\n          = " + DescribePlace(l) + "\n";
    }
    return out;
}

std::string FormatJson(const InspectedTitle& title) {
    // The version of this layout: raised when a field changes its meaning or goes away, not
    // when one is added.
    std::string out = "{\n";
    out += "  \"schema\": " + std::to_string(kListJsonSchema) + ",\n";
    out += "  \"fileSize\": " + std::to_string(title.fileSize) + ",\n";
    out += "  \"directoryOffset\": " + std::to_string(title.directoryOffset) + ",\n";
    out += "  \"packageFlags\": " + std::to_string(title.packageFlags) + ",\n";
    out += "  \"runtimePath\": " + Json(title.runtimePath) + ",\n";
    out += "  \"contentPath\": " + Json(title.contentPath) + ",\n";
    out += "  \"unpackList\": [";
    for (std::size_t i = 0; i < title.unpackNames.size(); ++i)
        out += (i == 0 ? "" : ", ") + Json(title.unpackNames[i]);
    out += "],\n  \"entries\": [";
    const NoCaseNameIndex unpackIndex(title.unpackNames);
    for (std::size_t i = 0; i < title.entries.size(); ++i) {
        const InspectedEntry& e = title.entries[i];
        out += i == 0 ? "\n    " : ",\n    ";
        out += "{\"path\": " + Json(e.path) + ", \"altPath\": " + Json(e.altPath) +
               ", \"offset\": " + std::to_string(e.offset) + ", \"length\": " + std::to_string(e.length) +
               ", \"auxValue\": " + std::to_string(e.auxValue) + ", \"placement\": " + std::to_string(e.placement) +
               ", \"placementKind\": " + Json(PlacementWord(e)) +
               ", \"storage\": " + std::to_string(e.storage) + ", \"storageKind\": " + Json(StorageWord(e)) +
               ", \"fileTime\": " + std::to_string(e.fileTime) +
               ", \"time\": " + Json(FormatDosTime(e.fileTime)) +
               ", \"unpacked\": " + (unpackIndex.Contains(e.path) ? "true" : "false") + "}";
    }
    out += title.entries.empty() ? "],\n" : "\n  ],\n";
    out += "  \"luggageFiles\": " + JsonLuggage(title.luggageFiles) + ",\n";
    out += "  \"luggageFolders\": " + JsonLuggage(title.luggageFolders) + "\n";
    return out + "}\n";
}

}  // namespace qvbpack
