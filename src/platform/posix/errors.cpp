#include "platform/errors.h"

#include <cerrno>
#include <system_error>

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

}  // namespace platform

namespace platform {

std::string SystemErrorText(std::uint32_t systemCode) {
    // The standard library's category gives strerror's text without its thread-safety trouble.
    std::string text = std::generic_category().message(static_cast<int>(systemCode));
    if (text.empty() || text.rfind("Unknown error", 0) == 0) return "error " + std::to_string(systemCode);
    return text;
}

}  // namespace platform
