#include "write/leftovers.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/path_helpers.h"
#include "platform/folder_use.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "text/host_paths.h"

namespace qvbpack {

namespace {

constexpr const char* kMark = ".qvbpack-";
constexpr int kMaxTemporaries = 1000;

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The part of name between prefix and suffix, when name is made of the three.
bool Between(const std::string& name, const std::string& prefix, const std::string& suffix, std::string& middle) {
    if (name.size() < prefix.size() + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return true;
}

// Old enough that no live build is still writing it: a build touches its files all the time.
bool Stale(const std::filesystem::path& path) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    return std::filesystem::file_time_type::clock::now() - written > std::chrono::minutes(1);
}

// An archive as qvbpack writes one (a ZIP local header first), or a file that was made and
// never written: what an earlier qvbpack left in the temporary folder, and nothing another
// program's "qvb" file would likely be.
bool LooksLikeOurArchive(const std::string& systemPath) {
    platform::File file(systemPath, platform::OpenMode::Read);
    if (!file.IsOpen()) return false;
    unsigned char head[4];
    const std::int64_t got = platform::ReadFile(file.Get(), head, 4);
    if (got == 0) return true;
    return got == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
}

void RemoveIfUnused(const std::filesystem::path& host) {
    const std::string path = platform::FromHostPath(FsText(host));
    if (!Stale(host) || platform::IsFolderInUse(path)) return;
    platform::DeleteFile(path);
}

template <typename Wanted>
void CollectIn(const std::string& systemFolder, Wanted wanted) {
    std::error_code ec;
    const std::filesystem::path folder = FsPath(platform::ToHostPath(systemFolder));
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        if (wanted(FsText(entry.path().filename()), entry.path())) RemoveIfUnused(entry.path());
    }
}

}  // namespace

std::string CreateBesideOutput(const std::string& output, platform::File& file) {
    for (int number = 0; number < kMaxTemporaries; ++number) {
        const std::string path = output + kMark + std::to_string(number) + ".tmp";
        file.Reset(platform::OpenFile(path, platform::OpenMode::CreateNew));
        if (file.IsOpen()) return path;
        // Another build's file, or a leftover: the next number. Anything else will not change.
        if (!PathExists(path.c_str())) return std::string();
    }
    return std::string();
}

void CollectLeftovers(const std::string& output) {
    const std::size_t slash = output.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? output : output.substr(slash + 1)) + kMark;
    if (!folder.empty()) {
        CollectIn(folder, [&](const std::string& name, const std::filesystem::path&) {
            std::string number;
            return Between(name, prefix, ".tmp", number) && AllDigits(number);
        });
    }
    const std::string temporary = platform::GetTempFolder();
    if (!temporary.empty()) {
        CollectIn(temporary, [&](const std::string& name, const std::filesystem::path& host) {
            std::string middle;
            // GetTempFileName's names: the prefix, up to four hexadecimal digits, ".tmp".
            if (!Between(name, "qvb", ".tmp", middle) || middle.empty() || middle.size() > 4) return false;
            for (char c : middle)
                if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            return LooksLikeOurArchive(platform::FromHostPath(FsText(host)));
        });
    }
}

}  // namespace qvbpack
