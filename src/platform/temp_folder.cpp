#include "platform/system.h"

namespace platform {

// The same on both backends: only the Windows one ever has more than one candidate.
std::string PickTempFolder(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates)
        if (!candidate.empty() && candidate.size() <= kMaxTempFolderLength) return candidate;
    return std::string();
}

}  // namespace platform
