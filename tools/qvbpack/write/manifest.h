// Title manifests: the plain-text description of a title that a project keeps under version
// control (see docs/title-manifest.md for the format).
#pragma once

#include <string>
#include <vector>

#include "write/title_plan.h"

namespace qvbpack {

// Adds what the manifest text says to plan. Relative source paths are taken relative to
// baseFolder (a host folder; the manifest's own folder), so a manifest builds the same title
// whatever the current folder is. name prefixes every message ("title.qvb:12: ..."). False
// when any line is wrong; errors then holds one message per wrong line.
bool ParseManifest(const std::string& text, const std::string& name, const std::string& baseFolder,
                   TitlePlan& plan, std::vector<std::string>& errors);

// Reads the manifest file at hostPath and parses it as above, relative to its folder.
bool ReadManifest(const std::string& hostPath, TitlePlan& plan, std::vector<std::string>& errors);

// Splits a command-line value "SOURCE=TARGET" at the last '=' that a stored path or location
// follows ("X:\..." or "\..."), so that "a=b.txt" is one file name and "a=b.txt=C:\x" its
// stored path too. Without such an '=' the whole text is the source.
void SplitAssignment(const std::string& value, std::string& source, std::string& target);

// Splits "SOURCE=PLACE" at its last '=', for a place below the working folder, which is a
// relative path and so has no drive to split before.
void SplitAtLastEquals(const std::string& value, std::string& source, std::string& target);

}  // namespace qvbpack
