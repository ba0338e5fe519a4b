// Folder items and the default stored names: what turns "item data/levels" into one item per
// file, and a source path into a stored path that says nothing about the build machine.
#pragma once

#include <string>
#include <vector>

#include "write/title_plan.h"

namespace qvbpack {

// The drive-qualified root below which default stored names lie: a file data/demo.dat next
// to the manifest is stored as C:\data\demo.dat.
inline constexpr const char* kDefaultStoredRoot = "C:\\";

// The stored path for hostPath when none is given: kDefaultStoredRoot followed by its path
// relative to nameBase (a host folder; empty stands for the current folder), with
// backslashes. A path outside nameBase is stored under its own name alone, so no folder of
// the build machine ever shows in a title.
std::string DefaultStoredPath(const std::string& hostPath, const std::string& nameBase);

// Replaces every listed item whose source is a folder by one item per file below it (all
// sub-folders included, in an order that depends only on the names), each stored below the
// item's stored folder and, unless the item is flat or keeps its path, placed at its path
// below the folder's place (at=, else the folder's own name: levels/sub/a.txt of "item
// levels" at levels\sub\a.txt), and gives every item and luggage entry without a stored path
// its default one. The folders walked are added to plan.walkedFolders. False with one message
// per problem in errors (an empty folder, a folder that cannot be read).
bool ExpandFolderItems(TitlePlan& plan, std::vector<std::string>& errors);

}  // namespace qvbpack
