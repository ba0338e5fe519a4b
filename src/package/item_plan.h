// What the launcher's extraction makes of a listed name, decided without touching a file: the
// entry the name finds and the file the entry becomes below the working folder.
//
// ExtractItem follows this plan, and qvbpack's verify, list and extract read titles through
// it, so that the tools report what the launcher does rather than a second reading of its
// rules: how names are trimmed and looked up, how an entry's other name (altPath) and its
// placement choose the target, and how a raw entry is written byte for byte.
#pragma once

#include <string>

#include "package/mtree.h"
#include "package/records.h"

struct TItemTarget {
    bool found = false;             // the name finds an entry
    TFileContainerTreeEntry entry;  // that entry
    bool zipped = false;            // storage bit 0: an archive whose member is unpacked
    // Below the working folder, as ExtractItem names it: the bare name of a flat item or the
    // whole path of one kept below its path (the other name when the entry has one), blanks
    // around it removed, the drive's colon turned into an underscore. A raw item's bytes go
    // there; a zipped item's archive is unpacked into its folder.
    std::string target;
    // The file the item becomes below the working folder: the target of a raw item; for a
    // zipped one the target's folder and the bare name of the archive's member, which the
    // build stores as the entry's path.
    std::string file;
    // Why ExtractItem does not unpack the item; null when it does. The length of the whole
    // path depends on the working folder and is checked where that is known.
    const char* refusal = nullptr;
};

// A name as every lookup of the package takes it: without the blanks around it. An entry
// whose stored path is not its own key can never be found.
std::string LookupKey(const std::string& name);

// The plan for one entry, as if a listed name had found it.
TItemTarget PlanEntry(const TFileContainerTreeEntry& entry);

// Looks name up as ExtractItem does (trimmed, letters without regard to case) and plans the
// entry it finds; found is false, with a refusal, when there is none.
TItemTarget PlanListedItem(MTREE<TFileContainerTreeEntry>& entries, const std::string& name);
