#include "platform/errors.h"

#include <cerrno>
#include <string>

#include <windows.h>

namespace platform {

std::uint32_t LastSystemError() { return GetLastError(); }

int ErrorNumberOf(std::uint32_t systemCode) {
    switch (systemCode) {
        case 0:
            return 0;
        case 5: case 12: case 15: case 16: case 32: case 33: case 65: case 145: case 158: case 167:
            return EACCES;
        case 2: case 3: case 18: case 53: case 63: case 64: case 67: case 110: case 123:
            return ENOENT;
        default:
            return EINVAL;
    }
}

}  // namespace platform

namespace platform {

std::string SystemErrorText(std::uint32_t systemCode) {
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        systemCode, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
    if (buffer != nullptr) LocalFree(buffer);
    // The system's texts end in ".\r\n", which would break the message line.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(systemCode);
    return text;
}

}  // namespace platform
