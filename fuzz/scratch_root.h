// The folder a fuzz target works in: its own, below the temporary folder, so that parallel
// fuzzers never meet, and removed with everything in it when the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class TFuzzScratchRoot {
public:
    explicit TFuzzScratchRoot(const std::string& prefix) {
        std::random_device entropy;
        std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(random() % 1000000000));
            std::error_code ec;
            if (std::filesystem::create_directory(path_, ec)) break;
        }
        path_ = std::filesystem::canonical(path_);
    }
    TFuzzScratchRoot(const TFuzzScratchRoot&) = delete;
    TFuzzScratchRoot& operator=(const TFuzzScratchRoot&) = delete;
    ~TFuzzScratchRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// True when path, once "." and ".." are resolved by its text alone, lies at or below folder:
// the fuzzers' test that nothing was written outside their sandbox.
inline bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path normal = path.lexically_normal();
    auto f = folder.begin();
    auto p = normal.begin();
    for (; f != folder.end(); ++f, ++p)
        if (p == normal.end() || *p != *f) return false;
    return true;
}
