#include "platform/launch.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

namespace platform {

bool ShellOpen(const std::string& program, const std::string& parameters, const std::string& folder) {
    // No owner window: the launcher's progress dialog disappears right after the start, and an
    // owned window would go with it. The shell returns at once; results of 32 and below are
    // its error codes (file not found, access denied, no association...).
    HINSTANCE result = ShellExecuteA(nullptr, "open", program.c_str(), parameters.c_str(),
                                     folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

}  // namespace platform
