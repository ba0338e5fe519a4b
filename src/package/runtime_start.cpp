#include "package/runtime_start.h"

#include <algorithm>

#include "base/path_helpers.h"
#include "package/item_plan.h"
#include "platform/launch.h"
#include "platform/system.h"
#include "platform/text.h"

std::string RuntimeParameters(const std::string& programPath, const std::string& contentPath,
                              std::uintptr_t windowHandle) {
    std::string contentName;
    GetFileName(contentPath, contentName);
    return "-loadexternal_file=" + programPath + "?" + contentName + "?" + std::to_string(windowHandle);
}

TStartFileFault StartFileFault(const TUSStrings& listed, const TPassResult& pass, MTREE<TFileContainerTreeEntry>& entries,
                               const std::string& workFolder, unsigned nameCodePage, const std::string& fileName) {
    const std::string wanted = PathInWorkFolder(workFolder, nameCodePage, fileName);
    bool made = false;
    const int taken = std::min(pass.count, listed.Count());
    for (int i = 0; i < taken; ++i) {
        // The same plan the extractor followed: the item's target is where its file went, or
        // would have gone. A refused item has no target and becomes no file.
        const TItemTarget planned = PlanListedItem(entries, listed.At(i));
        if (!planned.found || planned.Refused()) continue;
        const std::string target = PathInWorkFolder(workFolder, nameCodePage, planned.target);
        if (platform::CompareTextNoCase(target.c_str(), wanted.c_str()) != 0) continue;
        if (pass.FailureAt(i) != nullptr) return TStartFileFault::ItemFailed;
        made = true;
    }
    return made ? TStartFileFault::None : TStartFileFault::NoItem;
}

bool CheckStartFiles(const TUSStrings& listed, const TPassResult& pass, MTREE<TFileContainerTreeEntry>& entries,
                     const std::string& workFolder,
                     unsigned nameCodePage, const std::string& runtimePath, const std::string& contentPath,
                     TStartFileFault& runtimeFile, TStartFileFault& contentFile) {
    std::string runtimeName;
    std::string contentName;
    runtimeFile = GetFileName(runtimePath, runtimeName)
                      ? StartFileFault(listed, pass, entries, workFolder, nameCodePage, runtimeName)
                      : TStartFileFault::NoItem;
    // Titles without a content file have always started their runtime with nothing between
    // the marks; the runtime then opens none.
    contentFile = GetFileName(contentPath, contentName)
                      ? StartFileFault(listed, pass, entries, workFolder, nameCodePage, contentName)
                      : TStartFileFault::None;
    return runtimeFile == TStartFileFault::None && contentFile == TStartFileFault::None;
}

void StartRuntime(const std::string& workFolder, const std::string& runtimePath, const std::string& contentPath,
                  std::uintptr_t windowHandle, const TUSStrings& listed, MTREE<TFileContainerTreeEntry>& entries,
                  unsigned nameCodePage, TLaunchResult& launch) {
    launch.runtimeStarted = false;
    launch.runtimeWatched = false;
    launch.essentialItemFailed = false;
    launch.runtimeFile = TStartFileFault::None;
    launch.contentFile = TStartFileFault::None;
    // The running executable's own path, not the path the package was opened by: that is the
    // file the runtime is to read, whatever name the caller used for it.
    const std::string parameters = RuntimeParameters(platform::GetProgramPath(), contentPath, windowHandle);

    std::string runtimeName;
    // Without a file name there is nothing to start: the shell would open the working folder
    // itself in a folder window. Without a working folder nothing was unpacked, and a relative
    // program name would be looked up along the search path. A device name is no program the
    // extraction could have placed there.
    if (!GetFileName(runtimePath, runtimeName) || workFolder.empty() || !IsSafeTargetName(runtimeName)) return;
    // A name that no listed item becomes is as missing as one whose item failed: whatever the
    // shell or the runtime would find under it in the fresh folder, the package did not put it
    // there.
    if (!CheckStartFiles(listed, launch.pass, entries, workFolder, nameCodePage, runtimePath, contentPath, launch.runtimeFile,
                         launch.contentFile)) {
        launch.essentialItemFailed = true;
        return;
    }
    const platform::ShellStart start =
        platform::ShellOpenWatched(workFolder + runtimeName, parameters, workFolder, windowHandle);
    launch.runtimeStarted = start != platform::ShellStart::Failed;
    launch.runtimeWatched = start == platform::ShellStart::Watched;
}
