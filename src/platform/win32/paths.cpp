#include "platform/paths.h"

namespace platform {

// Windows paths are the system's own.
std::string ToHostPath(const std::string& systemPath) { return systemPath; }
std::string FromHostPath(const std::string& hostPath) { return hostPath; }

}  // namespace platform
