#include "platform/links.h"

#include <windows.h>

#include "platform/win32/owned_handle.h"

namespace platform {

namespace {

// The path a handle to path really leads to, with every link on the way resolved; empty when
// path cannot be opened. Only attributes are asked for, which no sharing mode forbids, so a
// file held open by another program can still be examined.
std::string FinalPathOf(const std::string& path) {
    OwnedHandle entry(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (entry.Get() == INVALID_HANDLE_VALUE) return std::string();
    char buffer[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(entry.Get(), buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof buffer) return std::string();
    return std::string(buffer, length);
}

}  // namespace

bool IsReachedThroughLink(const std::string& path) {
    const std::size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos || cut + 1 >= path.size()) return true;
    const std::string folder = FinalPathOf(path.substr(0, cut));
    const std::string entry = FinalPathOf(path);
    if (folder.empty() || entry.empty()) return true;
    // A real entry of the folder lies right in it under its own name; a link leads elsewhere.
    const std::string expected = folder + "\\" + path.substr(cut + 1);
    return lstrcmpiA(entry.c_str(), expected.c_str()) != 0;
}

bool RemoveLinkEntry(const std::string& path) {
    // Open the entry itself (FILE_FLAG_OPEN_REPARSE_POINT); folders need backup semantics to be
    // opened at all. Others may keep the entry open: deleting it does not disturb them.
    OwnedHandle entry(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (entry.Get() == INVALID_HANDLE_VALUE) return false;

    // Ask the handle, not the path, what it was opened on. Where the system ignored the request
    // to open the reparse point (Wine hands out the target), the handle shows no reparse point,
    // and deleting through it would delete the target.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry.Get(), FileAttributeTagInfo, &tag, sizeof tag)) return false;
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;

    // Marked through the handle, the link goes when the handle closes.
    // (Set by position: the field's name is also the name of a Windows macro.)
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(entry.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace platform
