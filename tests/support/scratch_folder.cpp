#include "scratch_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace qvbtest {

ScratchFolder::ScratchFolder() {
    std::random_device entropy;
    std::mt19937_64 random(entropy() ^ static_cast<std::uint64_t>(
                                            std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path candidate = base / ("qvbtest_" + std::to_string(random() % 100000000));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            host_ = fs::canonical(candidate);
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // Read-only entries must become writable before they can go on Windows.
    for (auto it = fs::recursive_directory_iterator(host_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(host_, ec);
}

std::string ScratchFolder::System() const {
    std::string path = platform::FromHostPath(host_.string());
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

fs::path ScratchFolder::Host(const std::string& relative) const {
    std::string portable = relative;
    for (char& c : portable)
        if (c == '\\') c = '/';
    return host_ / fs::path(portable);
}

void WriteHostFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

fs::path SharedDataFolder(const std::string& name) {
    std::error_code ec;
    fs::path folder = fs::path(QVB_SHARED_DIR) / name;
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

}  // namespace qvbtest
