#include "workdir/leftovers.h"

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/find.h"
#include "platform/folder_use.h"
#include "platform/text.h"
#include "workdir/naming.h"
#include "workdir/removal.h"
#include "workdir/run_lock.h"

namespace {

std::string WithoutTrailingBackslash(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace

bool IsWorkFolderName(const std::string& name) {
    const std::size_t prefix = std::strlen(kWorkFolderPrefix);
    if (name.size() <= prefix || name.size() > prefix + 9) return false;
    if (platform::CompareTextNoCase(name.substr(0, prefix).c_str(), kWorkFolderPrefix) != 0) return false;
    for (std::size_t i = prefix; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

int CollectMarkedLeftovers(const std::string& base, const std::string& ownFolder) {
    if (base.empty() || base.back() != '\\') return 0;
    const std::string own = WithoutTrailingBackslash(ownFolder);

    // The names first, the removals after: a removal changes the folder being listed.
    std::vector<std::string> marked;
    platform::FolderFind find;
    for (bool more = find.First(base + kWorkFolderPrefix + "*", platform::kAttrDirectory); more;
         more = find.Next()) {
        const platform::FoundEntry& entry = find.Entry();
        if ((entry.attributes & platform::kAttrDirectory) == 0 || !IsWorkFolderName(entry.name)) continue;
        const std::string folder = base + entry.name;
        if (platform::CompareTextNoCase(folder.c_str(), own.c_str()) == 0) continue;
        const std::uint32_t folderAttributes = platform::GetAttributes(folder);
        // A link is no folder of an earlier run, whatever it points at.
        if (folderAttributes == platform::kNoAttributes || (folderAttributes & platform::kAttrReparsePoint) != 0)
            continue;
        const std::uint32_t marker = platform::GetAttributes(folder + "\\" + kMarkerFileName);
        if (marker == platform::kNoAttributes ||
            (marker & (platform::kAttrDirectory | platform::kAttrReparsePoint)) != 0)
            continue;
        marked.push_back(folder);
    }

    int removed = 0;
    for (const std::string& folder : marked) {
        // Its launcher still lives (it holds the lock from the folder's first moment), or a
        // program it started still runs there or holds a file: a live title's folder, which
        // is never touched, not even in part.
        if (!IsWorkFolderLockFree(folder)) continue;
        if (platform::IsFolderInUse(folder)) continue;
        if (RemoveWorkFolder((folder + "\\").c_str())) ++removed;
    }
    return removed;
}
