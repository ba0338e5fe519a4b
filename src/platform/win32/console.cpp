#include "platform/console.h"

#include <windows.h>

namespace platform {

bool IsTerminal(StandardStream stream) {
    HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    // GetConsoleMode succeeds only for a real console; NUL and pipes fail it.
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform
