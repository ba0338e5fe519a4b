// The launcher's side of the bargain, as the runtime sees it: the command line it receives.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kLoadExternalKey = "-loadexternal_file=";

struct TRuntimeRequest {
    std::string packagePath;  // the launcher's own executable, to read further items from
    std::string contentFile;  // bare file name, expected in the current folder; may be empty
    std::uintptr_t window = 0;
};

// Splits "-loadexternal_file=" + package path + "?" + content file + "?" + window handle in
// unsigned decimal. The package path is unquoted and may hold spaces; Windows names cannot
// hold '?', so the last two question marks are the separators. False for any other form,
// including a window number with a sign, a blank or more digits than a handle holds.
bool ParseRuntimeRequest(const std::string& parameters, TRuntimeRequest& request);
