#include "workdir/naming.h"

#include <cstring>

#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "platform/files.h"
#include "platform/system.h"

const char* const kMarkerFileName = "fgk579434l.dat";
const char* const kWorkFolderPrefix = "qvbrun_";

namespace {

// The numbers of the fallback names stop before 0x7FFF, as the unique numbers of the system's
// own temporary names do.
constexpr int kFallbackNames = 32767;

void SetOut(char* out, const std::string& path) {
    if (path.size() >= kMaxPath) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
}

// A temporary folder on a CD-ROM exists but cannot take files.
bool IsUsableTempFolder(const std::string& folder) {
    if (!PathExists(folder.c_str())) return false;
    const std::string drive = std::string(1, folder[0]) + ":\\";
    return platform::GetDriveType(drive) != platform::kDriveCdRom;
}

}  // namespace

void MakeTempFile(char* out, const std::string& prefix) {
    MakeTempFileIn(out, prefix, platform::GetTempFolder(), platform::GetFallbackTempFolder());
}

void MakeTempFileIn(char* out, const std::string& prefix, const std::string& tempFolder,
                    const std::string& fallbackFolder) {
    out[0] = '\0';
    if (IsUsableTempFolder(tempFolder)) {
        SetOut(out, platform::CreateUniqueTempFile(tempFolder, prefix));
        return;
    }

    if (fallbackFolder.empty()) return;
    if (!PathExists(fallbackFolder.c_str())) {
        std::string folder = fallbackFolder;
        while (!folder.empty() && folder.back() == '\\') folder.pop_back();
        // A folder made at a drive root ("c:\temp") would stay there for good, in everyone's
        // sight and outside the user's own folders: such a fallback is made by nobody.
        std::string parent;
        const bool atRoot = !GetDriveAndFolder(folder, parent) || IsDriveRootOnly(parent);
        if (!atRoot) platform::CreateFolder(folder);
    }
    if (!PathExists(fallbackFolder.c_str())) return;

    for (int i = 0; i < kFallbackNames; ++i) {
        const std::string name = fallbackFolder + "RMS" + std::to_string(i) + ".tmp";
        if (PathExists(name.c_str())) continue;
        // Create-new in one step: a file that appears meanwhile, or a link planted under the
        // name, is never opened, truncated or followed; the next number is tried instead.
        platform::File file(name, platform::OpenMode::CreateNew);
        if (file.IsOpen()) {
            SetOut(out, name);
            return;
        }
    }
    // No name left. The C library's temporary names have no folder and would put the working
    // folder below whatever the current folder is, so the answer is no file at all.
}

std::string ChooseWorkFolder() {
    char probe[kMaxPath];
    MakeTempFile(probe, "qvb");
    std::string base;
    const bool hasBase = GetDriveAndFolder(probe, base);
    if (probe[0] != '\0') platform::DeleteFile(probe);
    if (!hasBase) return std::string();
    AddTrailingBackslash(base);
    return ReserveWorkFolderBelow(base);
}

std::string ReserveWorkFolderBelow(const std::string& base) {
    if (base.empty()) return std::string();
    for (int n = 1; n <= kWorkFolderCandidates; ++n) {
        const std::string folder = base + kWorkFolderPrefix + std::to_string(n);
        if (folder.size() + 1 >= kMaxPath) return std::string();
        if (platform::CreatePrivateFolder(folder)) return folder + "\\";
    }
    return std::string();
}
