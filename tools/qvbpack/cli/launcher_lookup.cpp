#include "cli/launcher_lookup.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/system.h"

// Set by the build, relative to the folder of the qvbpack program: the root of its build tree,
// and the launcher that tree takes (empty when it has none).
#ifndef QVBPACK_BUILD_ROOT
#define QVBPACK_BUILD_ROOT ""
#endif
#ifndef QVBPACK_TREE_LAUNCHER
#define QVBPACK_TREE_LAUNCHER ""
#endif

namespace qvbpack {

std::vector<std::string> LauncherPlaces(const std::string& hostProgramPath, bool inBuildTree,
                                        const std::string& treeRelative) {
    const std::filesystem::path folder = std::filesystem::path(hostProgramPath).parent_path();
    std::vector<std::string> places;
    places.push_back((folder / ".." / "share" / "qvb" / "qvb_installer.exe").lexically_normal().string());
    if (inBuildTree && !treeRelative.empty()) places.push_back((folder / treeRelative).lexically_normal().string());
    return places;
}

std::string FindLauncherBesideProgram(std::vector<std::string>& looked) {
    const std::string program = platform::GetProgramPath();
    if (program.empty()) return {};
    const std::string hostProgram = platform::ToHostPath(program);
    // Installed or copied elsewhere, the program has no build tree around it, and a path
    // relative to where it was built would name some unrelated file.
    std::error_code error;
    const std::filesystem::path root = std::filesystem::path(hostProgram).parent_path() / QVBPACK_BUILD_ROOT;
    const bool inBuildTree =
        std::string(QVBPACK_BUILD_ROOT).size() > 0 && std::filesystem::is_regular_file(root / "CMakeCache.txt", error);
    looked = LauncherPlaces(hostProgram, inBuildTree, QVBPACK_TREE_LAUNCHER);
    for (const std::string& place : looked)
        if (std::filesystem::is_regular_file(place, error)) return place;
    return {};
}

}  // namespace qvbpack
