// `qvbpack build`: writes a title, the launcher's program image followed by a package made
// from the plan's items.
#pragma once

#include <string>
#include <vector>

#include "write/title_plan.h"

namespace qvbpack {

// Everything about the inputs is a failure (1); only a wrong command line is usage (2), and the
// command line's parser decides that before a build begins.
enum BuildStatus { kBuildOk = 0, kBuildFailed = 1 };

struct BuildOptions {
    bool progress = false;                  // draw the progress line on standard error
    std::vector<std::string> otherInputs;   // host paths the output must not overwrite (manifests)
    bool force = false;                     // build a title that cannot work, with a warning
};

// Checks every input first and writes nothing when one is wrong. The title is written to a
// temporary file beside the output and renamed onto it only when complete, so a failed build
// leaves neither a half title nor a changed old one. errors receive "file: problem" lines,
// warnings the same for things that do not stop the build.
BuildStatus BuildTitle(const TitlePlan& plan, const BuildOptions& options, std::vector<std::string>& errors,
                       std::vector<std::string>& warnings);

// A host path (relative to the current folder or absolute) in the system's form: absolute,
// normalised, backslashes; on the host port the "Z:\..." form the platform layer speaks.
// This is also the stored name a file gets when the user names none.
std::string SystemPathOfHost(const std::string& hostPath);

}  // namespace qvbpack
