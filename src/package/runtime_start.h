// The runtime's start: after the extraction pass, the runtime program is started from the
// working folder with a command line that points it back at the launcher's own file and at the
// window that waits for its message.
#pragma once

#include <cstdint>
#include <string>

#include "package/extraction_pass.h"
#include "package/mtree.h"
#include "package/records.h"

// What the listed items made of one of the two files the runtime's start relies on.
enum class TStartFileFault {
    None,        // a listed item became it and came out whole
    NoItem,      // no listed item becomes it: no entry, none listed, or listed but placed elsewhere
    ItemFailed,  // a listed item that becomes it did not come out whole
};

// What the launcher's start did.
struct TLaunchResult {
    TPassResult pass;               // the listed items: their count, and each failed one with its reason
    bool runtimeStarted = false;    // the shell's answer
    // The started runtime is watched: platform::kProgramsEndedMessage reaches the window handle
    // once it and every process it started have ended (platform/launch.h).
    bool runtimeWatched = false;
    // Nothing was started because the runtime's own file or the content file is not in the
    // working folder whole: no listed item becomes it, or one that becomes it did not come out
    // whole. Which of the two, and why, is in runtimeFile and contentFile.
    bool essentialItemFailed = false;
    // The user cancelled the start before the runtime was started: nothing was started.
    bool cancelled = false;
    TStartFileFault runtimeFile = TStartFileFault::None;
    TStartFileFault contentFile = TStartFileFault::None;
};

// The runtime's parameter string: "-loadexternal_file=" + programPath + "?" + the file name of
// contentPath ("" when it has none) + "?" + windowHandle in unsigned decimal. Nothing is quoted.
std::string RuntimeParameters(const std::string& programPath, const std::string& contentPath,
                              std::uintptr_t windowHandle);

// What the listed items (listed, the unpack list, whose item i is pass's item i), planned from
// entries (PlanListedItem), made of the file
// fileName in workFolder (a target is that file when the two are equal without regard to
// case): ItemFailed when an item that would have become it did not come out whole, even if a
// later one of the same name did (the first is the one the title means); else None when one
// became it; else NoItem. Only the items of the unpack list count: an entry the list does not
// name is never in the working folder, whatever its name.
TStartFileFault StartFileFault(const TUSStrings& listed, const TPassResult& pass, MTREE<TFileContainerTreeEntry>& entries,
                               const std::string& workFolder, unsigned nameCodePage, const std::string& fileName);

// The two files the start relies on, by the file names of runtimePath and contentPath, as
// StartFileFault finds them after pass of listed. A runtime path without a file name gives NoItem; a
// content path without one asks for no content file and gives None. True when both are None.
bool CheckStartFiles(const TUSStrings& listed, const TPassResult& pass, MTREE<TFileContainerTreeEntry>& entries,
                     const std::string& workFolder,
                     unsigned nameCodePage, const std::string& runtimePath, const std::string& contentPath,
                     TStartFileFault& runtimeFile, TStartFileFault& contentFile);

// Starts workFolder + the file name of runtimePath with RuntimeParameters(the running
// program's own path, contentPath, windowHandle) and workFolder as its current folder, watched
// (platform::ShellOpenWatched). Starts nothing without a file name, a working folder, or with a
// name that is a device; nor when the runtime's own file or the content file is not whole in
// the working folder after launch.pass of listed (CheckStartFiles, planned with nameCodePage). A content
// path without a file name asks for no content file and is no reason to stop: the runtime
// gets an empty name between the marks, as it always has. Better nothing at all than a
// runtime on a missing or half file, which the caller turns into a clean end. Fills the rest
// of launch.
void StartRuntime(const std::string& workFolder, const std::string& runtimePath, const std::string& contentPath,
                  std::uintptr_t windowHandle, const TUSStrings& listed, MTREE<TFileContainerTreeEntry>& entries,
                  unsigned nameCodePage, TLaunchResult& launch);
