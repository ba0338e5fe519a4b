// Pieces of the Windows file model that several files of the host port share.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Windows compares names without regard to case; the host has no code page to fold beyond
// ASCII, so only ASCII letters are folded.
#include "platform/ascii_case.h"

namespace platform {

// The last component of a host path, ignoring trailing slashes ("" for "/").
std::string LastComponent(const std::string& hostPath);

// The Windows attributes of an entry as lstat saw it; name is its last component.
std::uint32_t AttributesOf(const struct stat& info, const std::string& name);

}  // namespace platform
