#include "package/runtime_start.h"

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

bool ItemFailedFor(const TPassResult& pass, MTREE<TFileContainerTreeEntry>& entries, const std::string& workFolder,
                   unsigned nameCodePage, const std::string& target) {
    for (const TItemResult& item : pass.items) {
        if (item.Whole()) continue;
        const TItemTarget planned = PlanListedItem(entries, item.name);
        if (!planned.found || planned.Refused()) continue;
        const std::string failedTarget = PathInWorkFolder(workFolder, nameCodePage, planned.target);
        if (platform::CompareTextNoCase(failedTarget.c_str(), target.c_str()) == 0) return true;
    }
    return false;
}

void StartRuntime(const std::string& workFolder, const std::string& runtimePath, const std::string& contentPath,
                  std::uintptr_t windowHandle, MTREE<TFileContainerTreeEntry>& entries, unsigned nameCodePage,
                  TLaunchResult& launch) {
    launch.runtimeStarted = false;
    launch.runtimeWatched = false;
    launch.essentialItemFailed = false;
    // The running executable's own path, not the path the package was opened by: that is the
    // file the runtime is to read, whatever name the caller used for it.
    const std::string parameters = RuntimeParameters(platform::GetProgramPath(), contentPath, windowHandle);

    std::string runtimeName;
    std::string contentName;
    GetFileName(contentPath, contentName);
    // Without a file name there is nothing to start: the shell would open the working folder
    // itself in a folder window. Without a working folder nothing was unpacked, and a relative
    // program name would be looked up along the search path. A device name is no program the
    // extraction could have placed there.
    if (!GetFileName(runtimePath, runtimeName) || workFolder.empty() || !IsSafeTargetName(runtimeName)) return;
    if (launch.pass.Failed() > 0 && (ItemFailedFor(launch.pass, entries, workFolder, nameCodePage, workFolder + runtimeName) ||
                                     ItemFailedFor(launch.pass, entries, workFolder, nameCodePage, workFolder + contentName))) {
        launch.essentialItemFailed = true;
        return;
    }
    const platform::ShellStart start =
        platform::ShellOpenWatched(workFolder + runtimeName, parameters, workFolder, windowHandle);
    launch.runtimeStarted = start != platform::ShellStart::Failed;
    launch.runtimeWatched = start == platform::ShellStart::Watched;
}
