// What a listed name becomes, decided without touching a file: the entry the name finds, the
// file the entry becomes below the working folder, and what is refused. The one place for these
// rules: the extractor follows the plan, and qvbpack's verify, list and extract read titles
// through it, so that the tools report what the launcher does rather than a second reading of
// its rules: how names are trimmed and looked up, how an entry's other name (altPath) and its
// placement choose the target, and how a raw entry is written byte for byte.
#pragma once

#include <string>

#include "package/item_failure.h"
#include "package/mtree.h"
#include "package/records.h"

struct TItemTarget {
    bool found = false;             // the name finds an entry
    TFileContainerTreeEntry entry;  // that entry
    bool zipped = false;            // storage bit 0: an archive whose member is unpacked
    // Below the working folder, as the extractor names it: the bare name of a flat item or the
    // whole path of one kept below its path (the other name when the entry has one), blanks
    // around it removed, the drive's colon turned into an underscore. A raw item's bytes go
    // there; a zipped item's archive is unpacked into its folder.
    std::string target;
    // The file the item becomes below the working folder: the target of a raw item; for a
    // zipped one the target's folder and the bare name of the archive's member, which the
    // build stores as the entry's path.
    std::string file;
    // Why the extractor does not unpack the item (FaultWords gives the words); None when it
    // does. The length of the whole path depends on the working folder and is checked where
    // that is known.
    TItemFault refusal = TItemFault::None;

    bool Refused() const { return refusal != TItemFault::None; }
};

// A name as every lookup of the package takes it: without the blanks (character 32 only)
// around it; a tab or a line break inside a stored name is part of it. An entry whose stored
// path is not its own key can never be found.
std::string LookupKey(const std::string& name);

// True when the stored name may become a target below the working folder: none of its
// components (split at '\' and '/', both separators to Windows) consists of dots and blanks
// only, and none is a DOS device name (CON, NUL, COM1... with or without an extension),
// which Windows would open as the device instead of a file in the folder.
bool IsSafeTargetName(const std::string& name);

// The target below the working folder that a chosen name gives: blanks around it removed,
// every colon turned into an underscore, so that "C:\dir\a.txt" becomes "C_\dir\a.txt".
std::string RelativeTargetPath(const std::string& name);

// The path in workFolder (trailing backslash) of a target or file relative to it. With a
// nameCodePage (the tools', whose file names are UTF-8) the relative name is converted from
// that code page; with 0 (the launcher's case) the stored bytes are the system's own text.
std::string PathInWorkFolder(const std::string& workFolder, unsigned nameCodePage, const std::string& relative);

// The plan for one entry, as if a listed name had found it.
TItemTarget PlanEntry(const TFileContainerTreeEntry& entry);

// Looks name up as the extractor does (LookupKey, then letters without regard to case) and
// plans the entry it finds; found is false, with the refusal NoEntry, when there is none.
TItemTarget PlanListedItem(MTREE<TFileContainerTreeEntry>& entries, const std::string& name);
