#include "platform/links.h"

#include <windows.h>

#include <string>

#include "platform/win32/owned_handle.h"

namespace platform {

namespace {

// The path a handle to path really leads to, with every link on the way resolved; empty when
// path cannot be opened. Only attributes are asked for, which no sharing mode forbids, so a
// file held open by another program can still be examined.
//
// Asked in UTF-16 and with room for any length: the path given may be a short form (a
// temporary folder too long or not in the code page, workdir/naming.h) whose full form is
// longer than MAX_PATH, and Wine's ANSI form of the call fails for those.
std::wstring FinalPathOf(const std::string& path) {
    OwnedHandle entry(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (entry.Get() == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(entry.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED);
    if (length == 0 || length >= buffer.size()) return std::wstring();
    buffer.resize(length);
    return buffer;
}

std::wstring Widened(const std::string& text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace

bool IsReachedThroughLink(const std::string& path) {
    const std::size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos || cut + 1 >= path.size()) return true;
    const std::wstring folder = FinalPathOf(path.substr(0, cut));
    const std::wstring entry = FinalPathOf(path);
    if (folder.empty() || entry.empty()) return true;
    // A real entry of the folder lies right in it under its own name; a link leads elsewhere.
    const std::wstring expected = folder + L"\\" + Widened(path.substr(cut + 1));
    return lstrcmpiW(entry.c_str(), expected.c_str()) != 0;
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
