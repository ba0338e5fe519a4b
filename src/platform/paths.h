// Translation between the system's Windows paths and the host's own paths.
//
// On Windows both directions are the identity. On the POSIX backend "X:\a\b" (any drive
// letter) names the host path "/a/b", a relative "a\b" the relative "a/b", and host paths come
// back as "Z:\a\b". A component that does not exist with the exact case is looked up
// case-insensitively, so that names behave as Windows names do.
#pragma once

#include <string>

namespace platform {

std::string ToHostPath(const std::string& systemPath);
std::string FromHostPath(const std::string& hostPath);

}  // namespace platform
