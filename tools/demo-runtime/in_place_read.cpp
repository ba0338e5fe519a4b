#include "in_place_read.h"

#include <cstdint>
#include <string>
#include <vector>

#include <qvb_runtime.h>

#include "base/path_helpers.h"

namespace {

bool EndsWithJpg(const std::string& path) {
    return EndsWithNoCase(path.c_str(), ".jpg") || EndsWithNoCase(path.c_str(), ".jpeg");
}

// The name after the last backslash, for the window, where whole build paths would not fit.
std::string BareName(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A place the kit gave (UTF-8) as the system's file calls name it.
std::string SystemText(const std::string& utf8) {
    size_t needed = 0;
    if (qvb_runtime_to_system_text(utf8.c_str(), nullptr, 0, &needed) != QVB_RUNTIME_E_SHORT_BUFFER) return utf8;
    std::string text(needed, '\0');
    if (qvb_runtime_to_system_text(utf8.c_str(), text.data(), text.size(), &needed) != QVB_RUNTIME_OK) return utf8;
    text.resize(needed - 1);
    return text;
}

// Reads the located payload in pieces, as a runtime that shows a large picture would, and
// looks at its first two bytes: a JPEG file begins with the start-of-image marker FF D8.
std::uint32_t ReadPayload(qvb_runtime_title* title, bool& jpeg) {
    unsigned char piece[16384];
    std::uint32_t total = 0;
    jpeg = false;
    size_t got = 0;
    while (qvb_runtime_read(title, piece, sizeof piece, &got) == QVB_RUNTIME_OK && got > 0) {
        if (total == 0) jpeg = got >= 2 && piece[0] == 0xFF && piece[1] == 0xD8;
        total += static_cast<std::uint32_t>(got);
    }
    return total;
}

void AddLuggage(qvb_runtime_title* title, bool folder, TInPlaceRead& result, std::vector<std::string>& foundNames) {
    size_t count = 0;
    qvb_runtime_luggage_count(title, folder ? 1 : 0, &count);
    for (size_t index = 0; index < count; ++index) {
        qvb_runtime_luggage record;
        if (qvb_runtime_luggage_at(title, folder ? 1 : 0, index, &record) != QVB_RUNTIME_OK) continue;
        // The kit resolves each record exactly as a runtime asks for it: by the build machine's path.
        std::string place = record.place;
        if (place.empty()) place = "(not found by its own path)";
        const std::string file = SystemText(place);
        const bool present = folder ? IsFolder(file.c_str()) : PathExists(file.c_str()) && !IsFolder(file.c_str());
        result.report += std::string(folder ? "luggage folder: " : "luggage: ") + (present ? "present " : "missing ") +
                         record.path + " -> " + place + "\n";
        if (present) foundNames.push_back(BareName(folder ? place.substr(0, place.size() - 1) : place));
    }
}

}  // namespace

TInPlaceRead ReadTitleInPlace(const std::string& packagePath) {
    TInPlaceRead result;
    qvb_runtime_title* title = nullptr;
    result.opened = !packagePath.empty() && qvb_runtime_open(packagePath.c_str(), &title) == QVB_RUNTIME_OK;
    result.report = std::string("package open: ") + (result.opened ? "yes" : "no") + "\n";
    if (!result.opened) {
        result.rawItemsRead = false;
        result.shown = "Package NOT readable in place\n";
        return result;
    }

    // One entry at a time, twice over, rather than all at once: a title may hold 10^5 of them.
    size_t count = 0;
    qvb_runtime_entry_count(title, &count);
    qvb_runtime_entry entry;
    for (size_t index = 0; index < count; ++index) {
        if (qvb_runtime_entry_at(title, index, &entry) != QVB_RUNTIME_OK) continue;
        result.report += std::string("stored: ") + (entry.zipped ? "zip " : "raw ") + std::to_string(entry.length) + " " +
                         entry.path + "\n";
    }
    std::string shownRaw;
    for (size_t index = 0; index < count; ++index) {
        if (qvb_runtime_entry_at(title, index, &entry) != QVB_RUNTIME_OK || entry.zipped) continue;
        qvb_runtime_entry located;
        bool jpeg = false;
        std::uint32_t read = 0;
        const bool found = qvb_runtime_locate(title, entry.path, &located) == QVB_RUNTIME_OK;
        if (found) read = ReadPayload(title, jpeg);
        const bool whole = found && read == located.length && read == entry.length;
        if (!whole || (EndsWithJpg(entry.path) && !jpeg)) result.rawItemsRead = false;
        result.report += "raw item: " + std::to_string(read) + " of " + std::to_string(entry.length) +
                         (jpeg ? " jpeg " : " other ") + entry.path + "\n";
        shownRaw += BareName(entry.path) + ": " + std::to_string(read) + " bytes read in place" +
                    (jpeg ? ", JPEG picture (FF D8)" : "") + "\n";
    }

    std::vector<std::string> beside;
    AddLuggage(title, false, result, beside);
    AddLuggage(title, true, result, beside);
    qvb_runtime_close(title);

    result.shown = "Package: " + std::to_string(count) + " stored items\n" + shownRaw;
    if (!beside.empty()) {
        result.shown += "Beside the title:";
        for (const std::string& name : beside) result.shown += " " + name;
        result.shown += "\n";
    }
    return result;
}
