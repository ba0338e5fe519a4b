// The case-insensitive name search of the host port, with the folders' listings kept.
//
// A Windows path names a file whatever the case of its letters; the host's file system does
// not. When a component is not there as spelled, the port looks for a case variant in the
// folder's listing. Reading the whole folder for every such lookup is what made unpacking n
// items into one folder quadratic (each new file is first looked for, and is not there), so
// the listings are kept, one per folder, and reused while the folder is unchanged.
//
// A kept listing is used only while the folder's identity and last-change time are what they
// were when it was read; any change by anyone moves that time and makes the next lookup read
// the folder again. (Linux since 6.13 gives a change a new time whenever the old one has been
// looked at, on ext4, xfs, btrfs and tmpfs; an older kernel could leave a change within one
// clock step unseen.) The port's own creations and removals update the kept listing in place
// and take the folder's new time, so that unpacking into a folder keeps its listing; another
// program's change to that folder between the port's change and that step would go unseen.
// Windows has no such window; on the host port the working folders are the launcher's own.
#pragma once

#include <string>

namespace platform {

// The name in hostFolder ("" for the current folder; else ending in '/') that equals
// component ignoring ASCII case, the first in byte order when several do. Empty when none.
std::string FindNameIgnoringCase(const std::string& hostFolder, const std::string& component);

// The port created hostPath, or removed it; its folder's kept listing follows.
void NoteEntryCreated(const std::string& hostPath);
void NoteEntryRemoved(const std::string& hostPath);
// Something removed a whole tree below hostPath: drops every kept listing.
void ForgetFolderListings();

}  // namespace platform
