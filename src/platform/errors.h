// Error codes of failed file-system calls, and the C library's error numbers they map to.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The code the system left for the last failed call of this thread: GetLastError on Windows,
// errno on POSIX. Read it at once after the failure; any later call may replace it.
std::uint32_t LastSystemError();

// The C library error number for a system code, as the runtime maps the last error of a failed
// folder removal. Two classes matter to callers:
//  - EACCES: access denied. Windows codes 5 (access denied), 12, 15, 16 (the current folder),
//    32 (sharing violation), 33, 65, 145 (folder not empty), 158 and 167; on POSIX EACCES,
//    EPERM, EBUSY, ENOTEMPTY, EEXIST, EROFS and ETXTBSY.
//  - ENOENT: not found. Windows codes 2 (file not found), 3 (path not found), 18, 53, 63, 64,
//    67, 110 and 123 (invalid name); on POSIX ENOENT, ENOTDIR, ENAMETOOLONG and ELOOP.
// 0 stays 0. Any other Windows code gives EINVAL; any other POSIX errno is returned unchanged.
int ErrorNumberOf(std::uint32_t systemCode);

// The system's own words for a code of LastSystemError, for the tools' messages: FormatMessageA
// on Windows, strerror on POSIX; one line, without a final full stop or line break. A code the
// system has no text for gives "system error <code>".
std::string SystemErrorText(std::uint32_t systemCode);

}  // namespace platform
