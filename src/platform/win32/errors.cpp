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

std::string SystemErrorText(std::uint32_t systemCode) {
    char buffer[512];
    // In the system's own language; no inserts, since the caller has no arguments to give.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        systemCode, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "system error " + std::to_string(systemCode) : text;
}

}  // namespace platform
