// Host paths as std::filesystem takes them, from and to the UTF-8 text that qvbpack speaks.
//
// qvbpack's text is UTF-8 on every system: the manifest, the command line and, through its
// application manifest, the ANSI code page of the Windows build. std::filesystem would read a
// narrow string in another encoding on Windows, so every path goes through these.
#pragma once

#include <filesystem>
#include <string>

namespace qvbpack {

inline std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string FsText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace qvbpack
