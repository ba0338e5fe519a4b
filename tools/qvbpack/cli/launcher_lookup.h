// Where `qvbpack build` finds the launcher when the user names none.
//
// An installed qvbpack lives in <prefix>/bin and its launcher in <prefix>/share/qvb, so the
// first place is found from the program's own path and works wherever the prefix was copied
// (a DESTDIR, a relocated package). A qvbpack run from its build tree finds the launcher of
// the Windows build it was configured with, named relative to its own folder so that nothing
// of the build machine's absolute paths is compiled in.
#pragma once

#include <string>
#include <vector>

namespace qvbpack {

// The places looked at, in order, as host paths: <folder of program>/../share/qvb/
// qvb_installer.exe, then, for a program in its build tree, <folder of program>/treeRelative
// when that is not empty.
std::vector<std::string> LauncherPlaces(const std::string& hostProgramPath, bool inBuildTree,
                                        const std::string& treeRelative);

// The first of the places of the running program that is a file; empty when none is. looked
// receives every place, for the message that says where no launcher was found.
std::string FindLauncherBesideProgram(std::vector<std::string>& looked);

}  // namespace qvbpack
