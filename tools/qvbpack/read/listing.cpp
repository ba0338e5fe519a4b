#include "read/listing.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string_view>

#include "base/windows_names.h"
#include "text/dos_time.h"
#include "read/luggage_places.h"
#include "package/package_format.h"

namespace qvbpack {

namespace {

// #, kind, unpack order and placement, offset, length, time, path.
constexpr const char* kRow = "%3s  %-4s  %-9s %10s %10s  %-19s  %s\n";

// text is UTF-8; JSON carries it as it is, with only quote, backslash and controls escaped.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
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

// text of codePage appended as UTF-8. ASCII, which every code page reads as itself, goes in as
// it is, without a copy of its own for each of 10^5 rows.
void AppendName(std::string& out, unsigned codePage, const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        out += text;
    else
        out += CodePageToUtf8(codePage, text);
}

// Places come from the host, whose names are UTF-8 already; a stray byte shows as U+FFFD.
std::string HostText(const std::string& text) { return CodePageToUtf8(kUtf8CodePage, text); }

std::string JsonLuggage(const std::vector<InspectedLuggage>& records, unsigned codePage) {
    const auto name = [codePage](const std::string& text) { return Json(CodePageToUtf8(codePage, text)); };
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        out += "{\"path\": " + name(records[i].path) + ", \"location\": " + name(records[i].location) +
               ", \"place\": " + (records[i].placeFound ? Json(HostText(records[i].place)) : std::string("null")) +
               ", \"present\": " + (!records[i].placeChecked ? "null" : records[i].placePresent ? "true" : "false") +
               "}";
    }
    return out + (records.empty() ? "]" : "\n  ]");
}

// The table into out; with a sink, out is handed to it and emptied whenever it holds a piece's
// worth, and once more at the end.
void LayOutTable(const InspectedTitle& title, const CodePageChoice& names, std::string& out, std::ostream* sink) {
    constexpr std::size_t kPiece = 64 * 1024;
    const auto flush = [&out, sink](std::size_t atLeast) {
        if (sink == nullptr || out.size() < atLeast) return;
        sink->write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    };
    const unsigned codePage = names.codePage;
    const auto name = [codePage](const std::string& text) { return CodePageToUtf8(codePage, text); };
    if (sink != nullptr) {
        out.reserve(2 * kPiece);
    } else {
        // A row takes its columns (about 70 characters) and the path: room for them all at
        // once, rather than growing by copies through 10^5 rows.
        std::size_t room = 1024;
        for (const InspectedEntry& e : title.entries) room += 72 + e.path.size();
        out.reserve(room);
    }
    char line[512];
    std::snprintf(line, sizeof line, "package at offset %u of %llu bytes, flags %u\n", title.directoryOffset,
                  static_cast<unsigned long long>(title.fileSize), title.packageFlags);
    out += line;
    out += "names: " + DescribeCodePage(names) + "\n";
    out += "runtime: " + name(title.runtimePath) + "\n";
    out += "content: " + name(title.contentPath) + "\n\n";

    std::snprintf(line, sizeof line, kRow, "#", "kind", "unpack", "offset", "length", "time", "path");
    out += line;
    // The rows are laid out as kRow lays them out, without a format call per row of 10^5;
    // entries of one time share its text.
    std::uint32_t lastTime = 0;
    std::string lastTimeText = FormatDosTime(lastTime);
    std::string cells;
    for (const InspectedEntry& e : title.entries) {
        const int order = e.unpackOrder;
        if (e.fileTime != lastTime) {
            lastTime = e.fileTime;
            lastTimeText = FormatDosTime(lastTime);
        }
        // The columns in a buffer of their own, then the row into the output in one piece:
        // one append per row rather than one per column and blank. A number takes at most 20
        // digits, every other column is of fixed words, and the time's text has its own room.
        cells.resize(128 + lastTimeText.size());
        char* at = cells.data();
        const auto put = [&at](std::string_view text) {
            std::memcpy(at, text.data(), text.size());
            at += text.size();
        };
        const auto blanks = [&at](std::size_t count) {
            std::memset(at, ' ', count);
            at += count;
        };
        // Placed as %*s and %-*s place them: a longer text takes its room.
        const auto left = [&](std::string_view text, std::size_t width) {
            if (text.size() < width) blanks(width - text.size());
            put(text);
        };
        const auto right = [&](std::string_view text, std::size_t width) {
            put(text);
            if (text.size() < width) blanks(width - text.size());
        };
        char number[24];
        const auto digits = [&number](std::uint64_t value) {
            const char* end = std::to_chars(number, number + sizeof number, value).ptr;
            return std::string_view(number, static_cast<std::size_t>(end - number));
        };
        if (order > 0)
            left(digits(static_cast<std::uint64_t>(order)), 3);
        else
            left("-", 3);
        put("  ");
        right(StorageWord(e), 4);
        put("  ");
        const char* unpackAt = at;
        put(order > 0 ? "yes" : "no");
        if (order != 0) {
            put(" ");
            put(PlacementWord(e));
        }
        blanks(9 - std::min<std::size_t>(9, static_cast<std::size_t>(at - unpackAt)));
        put(" ");
        left(digits(e.offset), 10);
        put(" ");
        left(digits(e.length), 10);
        put("  ");
        right(lastTimeText, 19);
        put("  ");
        out.append(cells.data(), static_cast<std::size_t>(at - cells.data()));
        AppendName(out, codePage, e.path);
        out += '\n';
        // A relative other name is a place below the working folder, a whole one another name.
        if (!e.altPath.empty() && !StartsWithDriveRoot(e.altPath) && !UnpacksByBareName(e))
            out += "     (placed at " + name(e.altPath) + " below the working folder)\n";
        else if (!e.altPath.empty())
            out += "     (named " + name(e.altPath) + " outside the package)\n";
        if (order > 0 && !e.problem.empty())
            out += "     (listed, but the launcher does not unpack it: " + name(e.problem) + ")\n";
        flush(kPiece);
    }
    for (std::size_t i = 0; i < title.unpackNames.size() && i < title.unpackFound.size(); ++i)
        if (!title.unpackFound[i]) out += "  (unpack name without an entry: " + name(title.unpackNames[i]) + ")\n";
    if (!title.luggageFiles.empty() || !title.luggageFolders.empty()) {
        // Each record, then where the launcher's lookup finds it beside this title.
        out += "\nluggage beside the package:\n";
        for (const InspectedLuggage& l : title.luggageFiles)
            out += "  file    " + name(l.path) + "  ->  " + name(l.location) + "\n          = " +
                   HostText(DescribePlace(l)) + "\n";
        for (const InspectedLuggage& l : title.luggageFolders)
            out += "  folder  " + name(l.path) + "  ->  " + name(l.location) + "\n          = " +
                   HostText(DescribePlace(l)) + "\n";
    }
    flush(0);
}

}  // namespace

std::string FormatTable(const InspectedTitle& title, const CodePageChoice& names) {
    std::string out;
    LayOutTable(title, names, out, nullptr);
    return out;
}

void WriteTable(const InspectedTitle& title, const CodePageChoice& names, std::ostream& out) {
    std::string piece;
    LayOutTable(title, names, piece, &out);
}

std::string FormatJson(const InspectedTitle& title, const CodePageChoice& names) {
    const unsigned codePage = names.codePage;
    // ISO 8601's form, with the "T" between date and time.
    const auto isoTime = [](std::uint32_t dosTime) {
        std::string text = FormatDosTime(dosTime);
        if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
        return text;
    };
    const auto name = [codePage](const std::string& text) { return Json(CodePageToUtf8(codePage, text)); };
    // The version of this layout: raised when a field changes its meaning or goes away, not
    // when one is added.
    std::string out = "{\n";
    out += "  \"schema\": " + std::to_string(kListJsonSchema) + ",\n";
    out += "  \"fileSize\": " + std::to_string(title.fileSize) + ",\n";
    out += "  \"directoryOffset\": " + std::to_string(title.directoryOffset) + ",\n";
    out += "  \"packageFlags\": " + std::to_string(title.packageFlags) + ",\n";
    out += "  \"codePage\": " + std::to_string(codePage) + ",\n";
    out += "  \"codePageSource\": " + Json(CodePageSourceWord(names.source)) + ",\n";
    out += "  \"runtimePath\": " + name(title.runtimePath) + ",\n";
    out += "  \"contentPath\": " + name(title.contentPath) + ",\n";
    out += "  \"unpackList\": [";
    for (std::size_t i = 0; i < title.unpackNames.size(); ++i)
        out += (i == 0 ? "" : ", ") + name(title.unpackNames[i]);
    out += "],\n  \"entries\": [";
    for (std::size_t i = 0; i < title.entries.size(); ++i) {
        const InspectedEntry& e = title.entries[i];
        out += i == 0 ? "\n    " : ",\n    ";
        out += "{\"path\": " + name(e.path) + ", \"altPath\": " + name(e.altPath) +
               ", \"offset\": " + std::to_string(e.offset) + ", \"length\": " + std::to_string(e.length) +
               ", \"auxValue\": " + std::to_string(e.auxValue) + ", \"placement\": " + std::to_string(e.placement) +
               ", \"placementKind\": " + Json(PlacementWord(e)) +
               ", \"storage\": " + std::to_string(e.storage) + ", \"storageKind\": " + Json(StorageWord(e)) +
               ", \"fileTime\": " + std::to_string(e.fileTime) +
               ", \"time\": " + Json(isoTime(e.fileTime)) +
               ", \"unpacked\": " + (e.unpackOrder > 0 && e.problem.empty() ? "true" : "false") +
               ", \"becomes\": " + (e.unpackOrder > 0 ? name(e.becomes) : std::string("null")) +
               ", \"problem\": " + (e.problem.empty() ? std::string("null") : name(e.problem)) + "}";
    }
    out += title.entries.empty() ? "],\n" : "\n  ],\n";
    out += "  \"luggageFiles\": " + JsonLuggage(title.luggageFiles, codePage) + ",\n";
    out += "  \"luggageFolders\": " + JsonLuggage(title.luggageFolders, codePage) + "\n";
    return out + "}\n";
}

}  // namespace qvbpack
