#include "platform/system.h"

#include <windows.h>
#include <shlobj.h>
#undef GetDriveType

#include <vector>

namespace platform {

namespace {

// The ANSI form of a path, as the A-functions of this process will read it, or "" when the
// path does not survive the trip: a character the code page lacks would become '?' (or a
// best-fit look-alike), which names another folder or none.
std::string ToAnsiExactly(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return std::string();
    std::string ansi(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()), ansi.data(), size,
                        nullptr, &usedDefault);
    if (usedDefault) return std::string();
    // Some code pages map a character to bytes that come back as another one: read it back.
    const int back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
    if (back <= 0) return std::string();
    std::wstring again(static_cast<std::size_t>(back), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, again.data(), back);
    return again == wide ? ansi : std::string();
}

// The 8.3 form of an existing folder, "" when the volume keeps no short names for it (the
// long form then comes back unchanged, which is no help) or the folder is missing.
std::wstring ShortForm(const std::wstring& folder) {
    const DWORD needed = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (needed == 0) return std::wstring();
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetShortPathNameW(folder.c_str(), buffer.data(), needed);
    if (length == 0 || length >= needed) return std::wstring();
    buffer.resize(length);
    return buffer;
}

std::wstring WithTrailingBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// The candidates of one folder: as it is, then its short form.
void AddForms(const std::wstring& folder, std::vector<std::string>& candidates) {
    candidates.push_back(ToAnsiExactly(WithTrailingBackslash(folder)));
    candidates.push_back(ToAnsiExactly(WithTrailingBackslash(ShortForm(folder))));
}

// The user's own temporary folder below the local application-data folder (Windows makes its
// default TEMP there too), created when missing. "" when the system names no such folder.
std::wstring OwnTempFolder() {
    // Looked up at run time like every shell call: shell32 is delay-loaded.
    wchar_t local[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local) != S_OK)
        return std::wstring();
    std::wstring folder = WithTrailingBackslash(local) + L"Temp";
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::wstring();
    return folder;
}

}  // namespace

std::string GetTempFolder() {
    // Asked in UTF-16: the ANSI call would hand back a folder whose unmappable characters
    // became '?', a name that does not exist, for any user whose name is not in the code page.
    // Any length: a folder longer than the buffer is still worth its short form.
    std::wstring wide(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(wide.size()), wide.data());
    if (length >= wide.size()) {
        wide.assign(length + 1, L'\0');
        length = GetTempPathW(static_cast<DWORD>(wide.size()), wide.data());
        if (length >= wide.size()) return std::string();
    }
    if (length == 0) return std::string();
    wide.resize(length);

    std::vector<std::string> candidates;
    // A folder that does not exist has no short form; as given it is still the system's
    // answer, and the caller's check of it sends it to the fallback.
    //
    // A folder too long for temporary names is not taken in its short form either: the working
    // folder would be short only by name, its real path past MAX_PATH, and a program that asks
    // for the long form of a path in it gets nothing (Wine's shell does so for every program it
    // starts, and fails to start the runtime). The user's own folder below the local
    // application data is short, and is taken instead.
    if (wide.size() <= kMaxTempFolderLength) AddForms(wide, candidates);
    const std::wstring own = OwnTempFolder();
    if (!own.empty()) AddForms(own, candidates);
    return PickTempFolder(candidates);
}

std::string GetFallbackTempFolder() {
    const std::wstring own = OwnTempFolder();
    if (own.empty()) return std::string();
    std::vector<std::string> candidates;
    AddForms(own, candidates);
    return PickTempFolder(candidates);
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
    // Past its limit GetTempFileNameA misbehaves instead of failing: under Wine it reports
    // success with an unterminated name (248 to 256 characters) or crashes (257 and more).
    if (folder.empty() || folder.size() > kMaxTempFolderLength) return std::string();
    char buffer[MAX_PATH + 1] = {};
    // Unique number 0: the system picks the number and creates the file, empty, so the name
    // is ours. The folder must exist.
    if (GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, buffer) == 0) return std::string();
    buffer[MAX_PATH] = '\0';
    return buffer;
}

unsigned GetDriveType(const std::string& root) { return GetDriveTypeA(root.empty() ? nullptr : root.c_str()); }

std::string GetCurrentFolder() {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return std::string();
    std::vector<char> buffer(needed + 1);
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size()) return std::string();
    return std::string(buffer.data(), length);
}

bool SetCurrentFolder(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != 0; }

std::string GetProgramPath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        // A result equal to the buffer size means the path was cut.
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) return std::string(buffer.data(), length);
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

void LoadSystemLibrariesFromSystemFolderOnly() {
    // Looked up rather than imported: Windows 7 has the call only with update KB2533623, and an
    // import the loader cannot resolve would stop the program before it starts.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto setDefault = kernel != nullptr ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                                                    reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                              : nullptr;
    if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    SetDllDirectoryA("");
}

}  // namespace platform
