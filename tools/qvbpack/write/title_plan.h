// What a title is made of, as the user describes it on the command line or in a title
// manifest, before any file is read (but for what the walk of its folders found).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brand/branding.h"
#include "platform/tree_walk.h"

namespace qvbpack {

enum class ItemKind {
    Runtime,  // the runtime program: listed, compressed, unpacked under its bare name
    Content,  // the content file: listed, compressed, unpacked under its bare name
    Listed,   // a further listed, compressed item
    Raw,      // stored byte for byte, not unpacked; read in place by the runtime
};

struct ItemSpec {
    ItemKind kind = ItemKind::Listed;
    std::string source;                      // host path of the file to pack; a folder for a listed item
    std::string storedPath;                  // Windows path in the package; empty: derived from source
    bool keepPath = false;                   // unpacked below its whole path instead of its bare name
    // Where it lands below the working folder (at=), a relative Windows path as the user wrote
    // it: a file's own name there, a folder's folder. Empty: a file under its bare name, a
    // folder's files below the folder's own name.
    std::string place;
    bool flatFolder = false;                 // a folder's files each under its bare name, as plain files
    std::optional<std::uint32_t> fileTime;   // DOS time; empty: the file's last-write time
    std::string origin;                      // where it was given, for messages ("title.qvb:7", "--item")
    std::string nameBase;                    // host folder a default stored path is relative to; empty: the current one
    // What was found of the file when the plan's folders were walked (or a listed item looked
    // at to see whether it is one), so that the checks do not look at it again; empty: not
    // looked at yet.
    std::optional<platform::InputFacts> found;
    std::string systemSource;  // source as a system path, when that look made it; empty: not made yet
};

struct LuggageSpec {
    bool folder = false;
    std::string source;      // host path of the file or folder on the build machine
    std::string storedPath;  // Windows path the runtime asks for; empty: derived from source
    std::string location;    // where it lies beside the package, "X:\..." with X:\ standing for its folder
    std::string origin;
    std::string nameBase;    // host folder a default stored path is relative to; empty: the current one
};

struct TitlePlan {
    std::string launcher;  // host path of the launcher executable
    std::string output;    // host path of the title to write
    std::string launcherOrigin;  // the manifest line that gave them ("title.qvb:2"); empty: the command line
    std::string outputOrigin;
    std::uint8_t packageFlags = 0;
    std::optional<std::uint32_t> defaultTime;  // for every item without a time of its own
    std::optional<unsigned> codePage;          // of the names in the title; empty: cp1252
    std::vector<ItemSpec> items;               // in the order given
    std::vector<LuggageSpec> luggage;
    std::vector<std::string> walkedFolders;    // host folders whose files became items
    brand::BrandSettings brand;                    // the publisher's icon, version strings and box text
};

}  // namespace qvbpack
