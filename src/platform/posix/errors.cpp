#include "platform/errors.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }

int ErrorNumberOf(std::uint32_t systemCode) {
    const int error = static_cast<int>(systemCode);
    switch (error) {
        // What Windows reports as access denied, in use, not empty or the current folder.
        case EACCES: case EPERM: case EBUSY: case ENOTEMPTY: case EEXIST: case EROFS: case ETXTBSY:
            return EACCES;
        // What Windows reports as file or path not found, or as an invalid name.
        case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP:
            return ENOENT;
        default:
            return error;
    }
}

std::string SystemErrorText(std::uint32_t systemCode) {
    // strerror's buffer may be reused by the next call; the text is copied out at once. The
    // tools that ask report from one thread.
    std::string text = std::strerror(static_cast<int>(systemCode));
    while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
    return text.empty() ? "system error " + std::to_string(systemCode) : text;
}

}  // namespace platform
