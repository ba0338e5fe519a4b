#include "workdir/run_lock.h"

#include "platform/folder_use.h"
#include "platform/text.h"
#include "workdir/naming.h"

namespace {

// One working folder per run, locked for the process's life: the system releases the lock
// when the process ends, however it ends.
platform::FolderLock& RunLock() {
    static platform::FolderLock lock;
    return lock;
}

std::string MarkerIn(std::string folder) {
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\" + kMarkerFileName;
}

}  // namespace

bool MarkAndLockWorkFolder(const std::string& folder) {
    if (folder.empty()) return false;
    return RunLock().Take(MarkerIn(folder), true);
}

void UnlockWorkFolder(const std::string& folder) {
    platform::FolderLock& lock = RunLock();
    if (lock.IsHeld() && platform::CompareTextNoCase(lock.Path().c_str(), MarkerIn(folder).c_str()) == 0)
        lock.Release();
}

bool IsWorkFolderLockFree(const std::string& folder) {
    platform::FolderLock probe;
    return probe.Take(MarkerIn(folder), false);
}
