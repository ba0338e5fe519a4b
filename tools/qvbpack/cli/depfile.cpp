#include "cli/depfile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace qvbpack {

namespace {

std::string Absolute(const std::string& hostPath) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(hostPath), ec);
    if (ec) path = std::filesystem::path(hostPath);
    return path.lexically_normal().generic_string();
}

// GCC's rules for names in a dependency file, which both Make and Ninja read: a blank is
// preceded by a backslash, and so is each backslash that precedes a blank; '#' takes a
// backslash and '$' is doubled.
std::string Escaped(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == ' ' || c == '\t') {
            for (std::size_t j = i; j > 0 && path[j - 1] == '\\'; --j) out += '\\';
            out += '\\';
        } else if (c == '#') {
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string FormatDepfile(const std::string& hostTarget, const std::vector<std::string>& hostInputs) {
    std::string text = Escaped(Absolute(hostTarget)) + ":";
    for (const std::string& input : hostInputs) text += " \\\n  " + Escaped(Absolute(input));
    return text + "\n";
}

std::vector<std::string> TitleInputs(const TitlePlan& plan, const std::string& hostManifest) {
    std::vector<std::string> inputs;
    if (!plan.launcher.empty()) inputs.push_back(plan.launcher);
    if (!hostManifest.empty()) inputs.push_back(hostManifest);
    if (!plan.brand.icon.empty()) inputs.push_back(plan.brand.icon);
    for (const ItemSpec& item : plan.items) inputs.push_back(item.source);
    // A file added to or removed from a folder item changes the folder's own time.
    for (const std::string& folder : plan.walkedFolders) inputs.push_back(folder);
    return inputs;
}

bool WriteDepfile(const std::string& hostPath, const std::string& text, std::string& error) {
    std::ofstream out(std::filesystem::path(hostPath), std::ios::binary | std::ios::trunc);
    if (out) out << text;
    out.close();
    if (!out) {
        error = hostPath + ": cannot write the dependency file";
        return false;
    }
    return true;
}

}  // namespace qvbpack
