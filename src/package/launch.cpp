#include <cstdint>
#include <string>

#include "base/path_helpers.h"
#include "package/extraction.h"
#include "package/file_container.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/system.h"
#include "platform/text.h"

bool TFileContainer::ItemFailedFor(const std::string& target) {
    for (int i = 0; i < failedItems.Count(); ++i)
        if (platform::CompareTextNoCase(TargetOfItem(failedItems.At(i)).c_str(), target.c_str()) == 0) return true;
    return false;
}

bool TFileContainer::UnpackAndLaunch(bool launch, const std::string& packagePath, std::uintptr_t windowHandle) {
    if (handle != platform::kNoFile) return false;
    runtimeStarted = false;
    essentialItemFailed = false;
    runtimeWatched = false;
    // Others may go on reading and writing the file: the launcher only ever reads its own
    // executable, which the system holds open anyway while it runs.
    handle = platform::OpenFile(packagePath, platform::OpenMode::Read);
    if (handle == platform::kNoFile) return false;
    if (!ReadDirectory()) {
        platform::CloseFile(handle);
        handle = platform::kNoFile;
        return false;
    }

    if (!launch) {
        // The opening mode: the file stays open for reading items in place, and the luggage
        // beside the package is found relative to the package's own folder.
        std::string folder;
        if (GetDriveAndFolder(packagePath, folder)) AddTrailingBackslash(folder);
        packageFolder = folder;
        ownsHandle = true;
        return true;
    }

    const bool anyFailed = RunExtractionPass() > 0;
    // Closed before the runtime starts: the runtime opens the same file itself to read the
    // items that stay in the package.
    platform::CloseFile(handle);
    handle = platform::kNoFile;

    // The running executable's own path, not packagePath: that is the file the runtime is to
    // read, whatever name the caller used for it.
    const std::string programPath = platform::GetProgramPath();
    std::string contentName;
    GetFileName(contentPath, contentName);
    const std::string parameters =
        "-loadexternal_file=" + programPath + "?" + contentName + "?" + std::to_string(windowHandle);

    std::string runtimeName;
    // Without a file name there is nothing to start: the shell would open the working folder
    // itself in a folder window. Without a working folder nothing was unpacked, and a relative
    // program name would be looked up along the search path.
    // A device name is no program the extraction could have placed there.
    if (!GetFileName(runtimePath, runtimeName) || workFolder.empty() || !IsSafeTargetName(runtimeName)) return true;
    // A runtime whose own program or content file did not come out whole would run on a
    // missing or half file: better nothing at all, which the caller turns into a clean end.
    if (anyFailed && (ItemFailedFor(workFolder + runtimeName) || ItemFailedFor(workFolder + contentName))) {
        essentialItemFailed = true;
        return true;
    }
    const platform::ShellStart start =
        platform::ShellOpenWatched(workFolder + runtimeName, parameters, workFolder, windowHandle);
    runtimeStarted = start != platform::ShellStart::Failed;
    runtimeWatched = start == platform::ShellStart::Watched;
    return true;
}
