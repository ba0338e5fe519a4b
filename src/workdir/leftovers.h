// Collecting the working folders that earlier runs could not remove.
//
// A run whose clean-up found a file still held leaves its folder with the marker file in it
// (removal.h). Nothing else would ever remove such a folder, and with every leftover one more
// of the 1000 numbers is taken; so each start hands the marked folders of earlier runs to the
// removal once more.
#pragma once

#include <string>

// Hands every marked working folder directly below base (a folder ending in a backslash) to
// RemoveWorkFolder, except ownFolder (this run's, with or without a trailing backslash) and
// folders a running program still uses (platform/folder_use.h). Only folders named "qvbrun_"
// and decimal digits that hold the marker file as a plain file are looked at: an unmarked one
// may belong to a title that is running now. A folder whose removal fails again stays, marked,
// for a later start. Returns how many folders went.
int CollectMarkedLeftovers(const std::string& base, const std::string& ownFolder);

// True when name is "qvbrun_" followed by one to nine decimal digits (case as the system
// compares names: without regard to it).
bool IsWorkFolderName(const std::string& name);
