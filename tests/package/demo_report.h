// Running the demo runtime from a test: where the build put it, and the report it writes when
// QVB_DEMO_REPORT names a file ("key: value" lines).
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "scratch_folder.h"

namespace qvbtest {

// Only keeps a runtime that never reports from hanging the test; no result depends on time.
inline constexpr unsigned kPatienceMs = 120000;

inline std::string DemoRuntimePath() {
#ifdef QVB_DEMO_RUNTIME
    return QVB_DEMO_RUNTIME;
#else
    return std::string();
#endif
}

inline std::string DemoRuntimeFileName() { return std::filesystem::path(DemoRuntimePath()).filename().string(); }

struct DemoReport {
    std::multimap<std::string, std::string> lines;

    bool Empty() const { return lines.empty(); }
    std::string Get(const std::string& key) const {
        auto it = lines.find(key);
        return it == lines.end() ? std::string("(absent)") : it->second;
    }
    // Every value of the key, in the order written.
    std::vector<std::string> All(const std::string& key) const {
        std::vector<std::string> values;
        for (auto [it, end] = lines.equal_range(key); it != end; ++it) values.push_back(it->second);
        return values;
    }
    std::vector<std::string> AllSorted(const std::string& key) const {
        std::vector<std::string> values = All(key);
        std::sort(values.begin(), values.end());
        return values;
    }
};

// The runtime writes its report under another name and renames it, so once the file is there
// it is whole.
inline bool WaitForFile(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline DemoReport ReadDemoReport(const std::filesystem::path& path) {
    DemoReport report;
    const std::string text = ReadHostFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) report.lines.emplace(line.substr(0, colon), line.substr(colon + 2));
        start = end + 1;
    }
    return report;
}

// The runtime leaves right after its report and its message; on Windows its program file can
// only go once it has ended, so a test waits for that before its scratch folder is removed.
inline void RemoveOnceReleased(const std::string& systemPath) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (platform::GetAttributes(systemPath) != platform::kNoAttributes && !platform::DeleteFile(systemPath) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace qvbtest
