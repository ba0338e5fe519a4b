#include "write/build.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "text/host_paths.h"
#include "write/input_checks.h"
#include "write/title_writer.h"

namespace qvbpack {

std::string SystemPathOfHost(const std::string& hostPath) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(FsPath(hostPath), ec);
    if (ec) path = FsPath(hostPath);
    path = path.lexically_normal();
    path.make_preferred();
    return platform::FromHostPath(FsText(path));
}

BuildStatus BuildTitle(const TitlePlan& plan, const BuildOptions& options, std::vector<std::string>& errors,
                       std::vector<std::string>& warnings) {
    ResolvedTitle title;
    const BuildStatus checked = ResolveInputs(plan, options, title, errors, warnings);
    if (checked != kBuildOk) return checked;
    return WriteTitle(title, options.progress, errors) ? kBuildOk : kBuildFailed;
}

}  // namespace qvbpack
