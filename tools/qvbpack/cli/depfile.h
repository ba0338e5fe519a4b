// The inputs of a build as a Make-style dependency file ("title.exe: launcher.exe a.dat ..."),
// which Ninja and Make read to build the title again when one of them changes.
#pragma once

#include <string>
#include <vector>

#include "write/title_plan.h"

namespace qvbpack {

// One rule line: the target, a colon, the inputs, each an absolute host path with the
// characters that Make and Ninja read specially (blank, '#', '$', '\' before a blank) escaped.
std::string FormatDepfile(const std::string& hostTarget, const std::vector<std::string>& hostInputs);

// The files whose bytes go into the title: the launcher, the manifest (when there is one), the icon file,
// every item (each file of a folder item) and the folders of folder items. Luggage is not read into the title (only its name and place are recorded),
// so a change to it changes nothing.
std::vector<std::string> TitleInputs(const TitlePlan& plan, const std::string& hostManifest);

// Writes FormatDepfile's text to hostPath; false with a message in error when it cannot.
bool WriteDepfile(const std::string& hostPath, const std::string& text, std::string& error);

}  // namespace qvbpack
