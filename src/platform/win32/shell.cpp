#include "platform/shell.h"

#include <cstring>

#include <windows.h>
#include <shellapi.h>

namespace platform {

int RunShellFileOperation(const ShellFileRequest& request) {
    // A private copy whose end is forced to the double NUL: the shell reads sources until it
    // meets an empty one and would otherwise walk on past the buffer.
    char source[kShellSourceRoom];
    std::memcpy(source, request.source, sizeof source);
    source[kShellSourceRoom - 2] = '\0';
    source[kShellSourceRoom - 1] = '\0';

    SHFILEOPSTRUCTA operation{};
    operation.hwnd = nullptr;
    operation.wFunc = request.operation;
    operation.pFrom = source;
    operation.pTo = nullptr;
    operation.fFlags = static_cast<FILEOP_FLAGS>(request.flags);
    return SHFileOperationA(&operation);
}

}  // namespace platform
