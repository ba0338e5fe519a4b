// Sets environment variables for the length of a test and restores them afterwards, so a test
// can point the system's temporary folder (TMP on Windows, TMPDIR on the host) at a folder of
// its own.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvbtest {

inline void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // _putenv_s changes the process environment too, which is where GetTempPathA looks.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetEnvironment(it->first, it->second);
    }

    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        SetEnvironment(name, value);
    }

    // The system's temporary folder becomes hostFolder.
    void SetTempFolder(const std::string& hostFolder) {
#ifdef _WIN32
        Set("TMP", hostFolder);
        Set("TEMP", hostFolder);
#else
        Set("TMPDIR", hostFolder);
#endif
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qvbtest
