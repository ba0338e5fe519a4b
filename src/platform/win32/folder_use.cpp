#include "platform/folder_use.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {

// Opened with nothing shared: refused for a sharing violation when any handle is open on the
// entry, when it is a running program's image (asked with write access, which the loader's
// mapping forbids) or some process's current folder. Read-only files refuse write access for
// another reason (access denied), which says nothing about their use and counts as free.
bool IsHeld(const std::string& path, bool folder) {
    const DWORD access = folder ? FILE_LIST_DIRECTORY : (GENERIC_WRITE | DELETE);
    const HANDLE handle = CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool AnyHeldBelow(const std::string& folder, int depth) {
    // Working folders are shallow; a tree deeper than this is not one of ours to judge.
    if (depth > 64) return true;
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool held = false;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A link is looked at as itself and never followed.
        const bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (IsHeld(path, isFolder) || (isFolder && !isLink && AnyHeldBelow(path, depth + 1))) held = true;
    } while (!held && FindNextFileA(find, &entry));
    FindClose(find);
    return held;
}

}  // namespace

bool IsFolderInUse(const std::string& folder) {
    std::string root = folder;
    while (!root.empty() && root.back() == '\\') root.pop_back();
    if (root.empty()) return true;
    return IsHeld(root, true) || AnyHeldBelow(root, 0);
}

bool FolderLock::Take(const std::string& path, bool create) {
    Release();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    // Read and write are shared, so that a look at the folder (or an antivirus) is not
    // refused; delete is not, so the file stays while it is held, and a later start's open
    // without sharing fails, which is the question it asks. A taker that is not the creator
    // shares nothing itself, so two of them cannot both hold it.
    const DWORD share = create ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : 0;
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share, &attributes, create ? CREATE_NEW : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<long long>(handle);
    path_ = path;
    return true;
}

void FolderLock::Release() {
    if (handle_ == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    path_.clear();
}

}  // namespace platform
