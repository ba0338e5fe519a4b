// A fresh folder of the test's own on the host, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace qvbtest {

class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    // The folder as the host names it.
    const std::filesystem::path& Host() const { return host_; }
    // The folder as the system names it (a Windows path), with a trailing backslash.
    std::string System() const;
    // System path of an entry below the folder; relative uses backslashes.
    std::string System(const std::string& relative) const { return System() + relative; }
    // Host path of an entry below the folder; relative may use backslashes.
    std::filesystem::path Host(const std::string& relative) const;

private:
    std::filesystem::path host_;
};

void WriteHostFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadHostFile(const std::filesystem::path& path);

// The shared test data beside the checkout ("" when it is absent).
std::filesystem::path SharedDataFolder(const std::string& name);

}  // namespace qvbtest
