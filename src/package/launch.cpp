#include <cstdint>
#include <string>

#include "base/path_helpers.h"
#include "package/extraction.h"
#include "package/file_container.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/system.h"

bool TFileContainer::UnpackAndLaunch(bool launch, const std::string& packagePath, std::uintptr_t windowHandle) {
    if (handle != platform::kNoFile) return false;
    runtimeStarted = false;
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

    RunExtractionPass();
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
    runtimeStarted = platform::ShellOpen(workFolder + runtimeName, parameters, workFolder);
    return true;
}
