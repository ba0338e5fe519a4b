// Translation between the system's Windows paths and the host's own paths.
//
// On Windows both directions are the identity. On the POSIX backend "X:\a\b" (any drive
// letter) names the host path "/a/b", a relative "a\b" the relative "a/b", and host paths come
// back as "Z:\a\b". A component that does not exist with the exact case is looked up
// case-insensitively, so that names behave as Windows names do: "C:\TMP\QVBRUN_1\SUB" finds
// /tmp/qvbrun_1/Sub. When several names match, the exact spelling wins, then the first in
// byte order. Below the first component that exists in no spelling the rest is kept as given
// (a name about to be created keeps the caller's case). '/' is taken as a separator as well.
// "C:" alone is the current folder ("."), "C:name" is relative. Every platform call of the
// host port maps its paths through ToHostPath, so callers pass Windows paths only.
#pragma once

#include <string>

namespace platform {

std::string ToHostPath(const std::string& systemPath);
std::string FromHostPath(const std::string& hostPath);

}  // namespace platform
