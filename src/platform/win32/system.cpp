#include "platform/system.h"

#include <windows.h>
#undef GetDriveType

#include <vector>

namespace platform {

std::string GetTempFolder() {
    char buffer[MAX_PATH + 1];
    // The result ends in a backslash; a length above the buffer means it did not fit.
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return std::string();
    return std::string(buffer, length);
}

std::string GetFallbackTempFolder() { return "c:\\temp\\"; }

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
    char buffer[MAX_PATH];
    // Unique number 0: the system picks the number and creates the file, empty, so the name
    // is ours. The folder must exist.
    if (GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, buffer) == 0) return std::string();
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
