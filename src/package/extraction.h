// Unpacking the listed items of a package into the run's working folder.
//
// The operations themselves are members of TFileContainer (file_container.h): ExtractItem,
// MakeTargetPath and RunExtractionPass. This header holds what lives beside them.
//
// Every stored name comes from the package, which is outside input: ExtractItem refuses a
// target that would lie outside the working folder (a ".." component, a DOS device name), a
// target path of kMaxPath characters or more, and an item whose record does not lie within
// the package file, before it allocates or writes anything.
#pragma once

#include <cstdint>
#include <string>

#include "platform/progress.h"

class TFileContainer;

// The progress bar that the extraction pass moves: null until the start-up registers the
// dialog's bar, and never cleared. Without one the pass unpacks without progress output.
extern platform::ProgressControl* registeredProgressBar;

// Where the bar stands while item index of count (counted from 0) is being unpacked, the items
// before it all done: index * 100 / count, moved on by the share written of the item's size
// within its own step, and never as far as (index + 1) * 100 / count, which only the item's end
// gives. An item whose size is not known yet, or whose bytes have all been written, gives the
// start of its step.
int PositionWithinItem(int index, int count, std::uint64_t written, std::uint64_t size);

// True when the stored name may become a target below the working folder: none of its
// components (split at '\' and '/', both separators to Windows) consists of dots and blanks
// only, and none is a DOS device name (CON, NUL, COM1... with or without an extension),
// which Windows would open as the device instead of a file in the folder.
bool IsSafeTargetName(const std::string& name);

// The target below the working folder that a chosen name gives (MakeTargetPath without the
// working folder): blanks around it removed, every colon turned into an underscore, so that
// "C:\dir\a.txt" becomes "C_\dir\a.txt".
std::string RelativeTargetPath(const std::string& name);

// Unpacks the title at packagePath into container.workFolder exactly as the launcher's start
// does (the listed items in list order, the registered bar moving), but starts nothing; with
// everyItem the stored entries that the unpack list does not name follow, in key order. The
// package is closed again at the end. False when it cannot be opened or its directory cannot
// be read; the items' own results are not reported, as in the launcher.
bool UnpackTitle(TFileContainer& container, const std::string& packagePath, bool everyItem);

// Extracts every stored entry whose path the unpack list does not hold (compared without
// regard to case), from the open package; returns how many of them failed.
int ExtractUnlistedItems(TFileContainer& container);
