// The listed items of a title as the launcher's start treats them: for every unpack name the
// entry it finds and the file it becomes (package/item_plan.h), what the launcher would not
// unpack whole, and which names become the same file.
//
// verify reports from it, list marks the entries with it and extract checks its results
// against it; the build runs its own items through the same planning before it writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/code_pages.h"
#include "package/file_container.h"
#include "package/item_plan.h"
#include "read/title_inspect.h"

namespace qvbpack {

struct ListedItem {
    std::string name;  // the unpack name as the title holds it
    TItemTarget plan;
    // Why the launcher would not unpack the item whole, or empty: no entry, a target it
    // refuses or one too long below a working folder, or a file another listed item made first.
    std::string problem;
    int firstOfSameFile = -1;  // the earlier listed item that becomes the same file
    // The problem is only the length below a working folder of the usual depth; in a shorter
    // folder (extract -C) the item comes out.
    bool onlyTooLong = false;
    // The position of the found entry in the order of the container's tree of entries, when
    // the lookup came to know it without a descent; -1 otherwise.
    int entryRank = -1;
};

// The unpack list of the opened container, in order. Files are compared as a Windows file
// system compares names: letters of codePage without regard to case.
std::vector<ListedItem> PlanUnpackList(TFileContainer& container, unsigned codePage = kDefaultCodePage);
// The same plans handed to visit one at a time, in order, with their position in the list,
// none of them kept: what a list of 10^5 items needs of each, without holding them all.
void VisitUnpackList(TFileContainer& container, unsigned codePage, const std::function<void(int, ListedItem&)>& visit);

// Opens the title at systemPath with the launcher's reader and marks, in title, every entry
// that an unpack name finds (order, the file it becomes, its problem) and which unpack names
// find an entry. False when the launcher's reader cannot read the title.
bool ResolveUnpackList(const std::string& systemPath, InspectedTitle& title, unsigned codePage = kDefaultCodePage);
// The same with the title open in reader already (OpenPackage).
void ResolveUnpackList(TFileContainer& reader, InspectedTitle& title, unsigned codePage = kDefaultCodePage);

// The key by which a Windows file system tells names of codePage apart (WindowsNameKey).
std::string FileKey(const std::string& file, unsigned codePage);

}  // namespace qvbpack
