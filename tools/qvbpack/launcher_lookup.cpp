#include "launcher_lookup.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/system.h"

// The launcher of the build tree, relative to the folder of the qvbpack program; set by the
// build (empty when it has none).
#ifndef QVBPACK_TREE_LAUNCHER
#define QVBPACK_TREE_LAUNCHER ""
#endif

namespace qvbpack {

std::vector<std::string> LauncherPlaces(const std::string& hostProgramPath, const std::string& treeRelative) {
    const std::filesystem::path folder = std::filesystem::path(hostProgramPath).parent_path();
    std::vector<std::string> places;
    places.push_back((folder / ".." / "share" / "qvb" / "qvb_installer.exe").lexically_normal().string());
    if (!treeRelative.empty()) places.push_back((folder / treeRelative).lexically_normal().string());
    return places;
}

std::string FindLauncherBesideProgram(std::vector<std::string>& looked) {
    const std::string program = platform::GetProgramPath();
    if (program.empty()) return {};
    looked = LauncherPlaces(platform::ToHostPath(program), QVBPACK_TREE_LAUNCHER);
    for (const std::string& place : looked) {
        std::error_code error;
        if (std::filesystem::is_regular_file(place, error)) return place;
    }
    return {};
}

}  // namespace qvbpack
