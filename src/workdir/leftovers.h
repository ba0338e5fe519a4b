// Collecting the working folders that earlier runs could not remove.
//
// Every launcher marks its folder the moment it has made it and holds a lock on it for its
// whole life (run_lock.h); a run whose clean-up found a file still held leaves the marker too
// (removal.h). A run that was killed, or whose removal failed, leaves a marked folder that
// nothing else would ever remove, and with every leftover one more of the 1000 numbers is
// taken; so each start hands the marked folders of earlier runs to the removal once more.
#pragma once

#include <string>

// Hands every marked working folder directly below base (a folder ending in a backslash) to
// RemoveWorkFolder, except ownFolder (this run's, with or without a trailing backslash), folders
// whose lock is still held (their launcher lives) and folders a running program still uses
// (platform/folder_use.h), which are not touched at all. Only folders named "qvbrun_"
// and decimal digits that hold the marker file as a plain file are looked at: an unmarked one
// may belong to a title that is running now. A folder whose removal fails again stays, marked,
// for a later start. Returns how many folders went.
int CollectMarkedLeftovers(const std::string& base, const std::string& ownFolder);

// True when name is "qvbrun_" followed by one to nine decimal digits (case as the system
// compares names: without regard to it).
bool IsWorkFolderName(const std::string& name);
