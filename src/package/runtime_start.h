// The runtime's start: after the extraction pass, the runtime program is started from the
// working folder with a command line that points it back at the launcher's own file and at the
// window that waits for its message.
#pragma once

#include <cstdint>
#include <string>

#include "package/extraction_pass.h"
#include "package/mtree.h"
#include "package/records.h"

// What the launcher's start did.
struct TLaunchResult {
    TPassResult pass;               // the listed items, each with its reason when it failed
    bool runtimeStarted = false;    // the shell's answer
    // The started runtime is watched: platform::kProgramsEndedMessage reaches the window handle
    // once it and every process it started have ended (platform/launch.h).
    bool runtimeWatched = false;
    // Nothing was started because the runtime's own item or the content file's item did not
    // come out whole.
    bool essentialItemFailed = false;
};

// The runtime's parameter string: "-loadexternal_file=" + programPath + "?" + the file name of
// contentPath ("" when it has none) + "?" + windowHandle in unsigned decimal. Nothing is quoted.
std::string RuntimeParameters(const std::string& programPath, const std::string& contentPath,
                              std::uintptr_t windowHandle);

// True when an item of pass that did not come out whole would have become target (compared
// without regard to case) in workFolder, as the entries plan it.
bool ItemFailedFor(const TPassResult& pass, MTREE<TFileContainerTreeEntry>& entries, const std::string& workFolder,
                   unsigned nameCodePage, const std::string& target);

// Starts workFolder + the file name of runtimePath with RuntimeParameters(the running
// program's own path, contentPath, windowHandle) and workFolder as its current folder, watched
// (platform::ShellOpenWatched). Starts nothing without a file name, a working folder, or with a
// name that is a device; nor when the runtime's own file or the content file did not come out
// whole in launch.pass, planned with nameCodePage (the essential-item rule: better nothing at all than a runtime on a
// missing or half file, which the caller turns into a clean end). Fills the rest of launch.
void StartRuntime(const std::string& workFolder, const std::string& runtimePath, const std::string& contentPath,
                  std::uintptr_t windowHandle, MTREE<TFileContainerTreeEntry>& entries, unsigned nameCodePage,
                  TLaunchResult& launch);
