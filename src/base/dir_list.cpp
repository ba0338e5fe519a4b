#include "base/dir_list.h"

#include <cstdint>

#include "base/path_helpers.h"
#include "platform/files.h"
#include "platform/find.h"

namespace {

// The find's masks: files (read-only + hidden + system) let every file through, hidden and
// system folders too; directory lets folders through, and plain files, which are then skipped.
constexpr std::uint32_t kFilesMask = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem;
constexpr std::uint32_t kFoldersMask = platform::kAttrDirectory;

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

struct Listing {
    TDirList& list;
    bool foldersOnly;
    void* context;
    SearchCallback callback;
    const TUSStrings* exclusions;
};

bool Excluded(const Listing& listing, const std::string& path) {
    if (listing.exclusions == nullptr) return false;
    for (int i = 0; i < listing.exclusions->Count(); ++i) {
        const std::string suffix = "." + listing.exclusions->At(i);
        if (EndsWithNoCase(path.c_str(), suffix.c_str())) return true;
    }
    return false;
}

// A search pattern the system's ANSI find cannot take counts as a folder that cannot be listed,
// on both backends alike.
bool StartFind(platform::FolderFind& find, const std::string& pattern, std::uint32_t mask) {
    return pattern.size() < kMaxPath && find.First(pattern, mask);
}

// One entry found: counted, then handed to the callback or added to the results. False when
// the callback asks to stop this folder.
bool Take(const Listing& listing, const platform::FoundEntry& entry, const std::string& path) {
    TDirList& list = listing.list;
    // Only the low 32 bits of a size count, as a signed number.
    list.totalSize += static_cast<long double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.size)));
    ++list.foundCount;
    if (listing.callback != nullptr) return listing.callback(listing.context, path);
    if (list.results != nullptr) list.results->Add(path.c_str(), -1, false);
    return true;
}

// folder has no trailing backslash.
void ListFolder(const Listing& listing, const std::string& folder) {
    const TStringContainer* patterns = listing.list.patterns;
    const int patternCount = patterns != nullptr ? patterns->Count() : 0;
    for (int p = 0; p < patternCount; ++p) {
        platform::FolderFind find;
        if (!StartFind(find, folder + "\\" + patterns->At(p), listing.foldersOnly ? kFoldersMask : kFilesMask))
            continue;
        do {
            const platform::FoundEntry& entry = find.Entry();
            if (listing.foldersOnly && (entry.attributes & platform::kAttrDirectory) == 0) continue;
            const std::string path = folder + "\\" + entry.name;
            if (Excluded(listing, path) || IsDotName(entry.name)) continue;
            if (!Take(listing, entry, path)) return;
        } while (find.Next());
    }

    if (!listing.list.recurse) return;
    platform::FolderFind find;
    if (!StartFind(find, folder + "\\*.*", kFoldersMask)) return;
    do {
        const platform::FoundEntry& entry = find.Entry();
        if ((entry.attributes & platform::kAttrDirectory) == 0 || IsDotName(entry.name)) continue;
        // A link or junction leads out of the tree; what lies behind it is not ours to list.
        if ((entry.attributes & platform::kAttrReparsePoint) != 0) continue;
        ListFolder(listing, folder + "\\" + entry.name);
    } while (find.Next());
}

}  // namespace

void SearchFolder(TDirList& list, const char* folder, bool foldersOnly, void* context,
                  SearchCallback callback, const TUSStrings* exclusions) {
    list.totalSize = 0;
    list.foundCount = 0;
    list.unused[0] = 0;
    // No folder given is not the drive root: listing (and later deleting) from there is never
    // what a caller meant.
    if (folder == nullptr || folder[0] == '\0') return;
    std::string start = folder;
    const std::size_t last = start.find_last_not_of('\\');
    start.erase(last == std::string::npos ? 0 : last + 1);
    ListFolder(Listing{list, foldersOnly, context, callback, exclusions}, start);
}
