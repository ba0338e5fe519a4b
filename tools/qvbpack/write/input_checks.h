// The build's first half: every input of a title plan read, converted and checked before a
// byte of the title is written, so that a plan with one wrong input writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tree_walk.h"
#include "write/build.h"
#include "write/title_plan.h"

namespace qvbpack {

struct ResolvedItem {
    ItemKind kind = ItemKind::Listed;
    std::string source;      // system path
    std::string storedPath;  // in the title's code page
    std::string shownPath;   // the same as the user wrote it (UTF-8), for messages
    // The entry's altPath: where the item lands below the working folder (at=, or a folder's
    // tree), in the title's code page; empty for a bare-name or keep-path item. The archive's
    // member carries it, so that the unpacker writes exactly that file.
    std::string altPath;
    std::string shownAltPath;  // as the user wrote it
    bool flat = true;
    std::uint32_t fileTime = 0;
    bool fileTimeIsOwn = true;  // the file's own last-write time, as PackItem reads it
    std::uint64_t size = 0;
    std::string origin;
    platform::InputFacts found;  // the one look the checks took at the file; packing opens it from this
};

// The name of the item's archive member: the name its target comes from.
inline const std::string& MemberNameOf(const ResolvedItem& item) {
    return item.altPath.empty() ? item.storedPath : item.altPath;
}

struct ResolvedLuggage {
    bool folder = false;
    std::string storedPath;  // in the title's code page; a folder's ends in one backslash
    std::string location;
};

// A plan whose inputs all passed: system paths, sizes, stored names in the title's code page.
struct ResolvedTitle {
    std::string launcher;        // system path
    std::string launcherShown;   // as the user gave it, for messages
    std::uint64_t launcherSize = 0;
    bool branded = false;        // the launcher's image is brandedImage, not the file's bytes
    std::string brandedImage;
    std::string output;          // system path
    std::string outputShown;     // as the user gave it, for messages
    std::uint8_t packageFlags = 0;
    unsigned codePage = 0;
    std::uint64_t itemBytes = 0;  // of all item files together, for the progress line
    std::vector<ResolvedItem> items;  // in the order given
    std::vector<ResolvedLuggage> luggage;
};

// Reads and checks every input of plan. errors receive "file: problem" lines, warnings the
// same for what --force lets through. kBuildOk only when errors stayed empty; then title holds
// what the writer needs.
BuildStatus ResolveInputs(const TitlePlan& plan, const BuildOptions& options, ResolvedTitle& title,
                          std::vector<std::string>& errors, std::vector<std::string>& warnings);

// "origin: " for the start of a message, or nothing when the input has no origin.
std::string Where(const std::string& origin);

}  // namespace qvbpack
