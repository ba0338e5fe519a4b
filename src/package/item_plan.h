// What a listed name becomes, decided without touching a file: the entry the name finds, the
// file the entry becomes below the working folder, and what is refused. The one place for these
// rules: the extractor follows the plan, and qvbpack's verify, list and extract read titles
// through it, so that the tools report what the launcher does rather than a second reading of
// its rules: how names are trimmed and looked up, how an entry's other name (altPath) and its
// placement choose the target, and how a raw entry is written byte for byte.
#pragma once

#include <string>
#include <string_view>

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
    // build names after the name the target comes from (TargetSourceName). Tools that read
    // the member's real name replace it (FileOfMember).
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

// True when the name starts at a root rather than below the working folder: with a separator
// ("\x", "/x": the root of the working folder's drive), or with a drive letter and colon not
// followed by a separator ("C:x", "C:"), which Windows reads from the current folder of that
// drive. Blanks around it do not count. "C:\dir\x" is none of these: a whole stored path,
// whose drive becomes a folder below the working folder.
bool StartsAtRoot(const std::string& name);

// True when the stored name may become a target below the working folder: it does not start
// at a root (StartsAtRoot), none of its components (split at '\' and '/', both separators to
// Windows) consists of dots and blanks only, and none is a DOS device name (CON, NUL, COM1...
// with or without an extension), which Windows would open as the device instead of a file in
// the folder.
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
// The same for the entry a lookup has put into plan.entry, in place: every other field of the
// plan is set anew.
void PlanFoundEntry(TItemTarget& plan);

// The name an entry's target is derived from: its altPath when that is not empty, else its
// stored path. The build names a zipped item's archive member after it, so that the member
// unpacks to exactly the target.
std::string TargetSourceName(const TFileContainerTreeEntry& entry);

// The file that an archive member of that name becomes for a planned, zipped item: the
// target's folder and the member's bare name, as the unpacker writes it.
std::string FileOfMember(const TItemTarget& plan, const std::string& memberName);
// Makes that file plan.file.
void SetFileOfMember(TItemTarget& plan, std::string_view memberName);

// Looks name up as the extractor does (LookupKey, then letters without regard to case) and
// plans the entry it finds; found is false, with the refusal NoEntry, when there is none.
TItemTarget PlanListedItem(MTREE<TFileContainerTreeEntry>& entries, const std::string& name);
// The same into a plan that a caller reuses from name to name (its strings keep their room);
// every field is set anew. The result is plan.found.
bool PlanListedItem(MTREE<TFileContainerTreeEntry>& entries, const std::string& name, TItemTarget& plan);
