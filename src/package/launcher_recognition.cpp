#include "package/launcher_recognition.h"

#include <algorithm>
#include <string>
#include <vector>

#include "package/launcher_identity.h"
#include "package/pe_image.h"

namespace {

constexpr std::uint32_t kSearchBlock = 256 * 1024;

// The launcher's file name as its version resource stores it: UTF-16LE, no terminator.
std::string LauncherMark() {
    std::string mark;
    for (const char c : std::string(QVB_LAUNCHER_FILE_NAME)) {
        mark += c;
        mark += '\0';
    }
    return mark;
}

}  // namespace

bool IsWindowsProgram(platform::FileHandle file) {
    TPeHeaders headers;
    return ReadPeHeaders(file, headers);
}

bool CarriesLauncherMark(platform::FileHandle file) {
    const std::int64_t size = platform::FileSize(file);
    if (size < 0) return false;
    const std::string mark = LauncherMark();
    std::vector<unsigned char> block(kSearchBlock + mark.size());
    std::size_t kept = 0;  // the tail of the previous block, for a mark across the boundary
    for (std::uint64_t at = 0; at < static_cast<std::uint64_t>(size);) {
        const std::uint32_t ask =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kSearchBlock, static_cast<std::uint64_t>(size) - at));
        // A short read is no failure here: the search goes on from wherever the bytes ended.
        const std::int64_t got = platform::ReadFileAt(file, at, block.data() + kept, ask);
        if (got <= 0) return false;
        const auto end = block.begin() + static_cast<std::ptrdiff_t>(kept + static_cast<std::size_t>(got));
        if (std::search(block.begin(), end, mark.begin(), mark.end()) != end) return true;
        kept = std::min<std::size_t>(mark.size() - 1, kept + static_cast<std::size_t>(got));
        std::copy(end - static_cast<std::ptrdiff_t>(kept), end, block.begin());
        at += static_cast<std::uint64_t>(got);
    }
    return false;
}

bool InspectLauncherImage(platform::FileHandle file, TLauncherImage& image) {
    image = TLauncherImage{};
    if (platform::FileSize(file) < 0) return false;
    image.program = IsWindowsProgram(file);
    image.launcherMark = image.program && CarriesLauncherMark(file);
    TPackageEnd end;
    image.packageEndKnown = LocatePackageEnd(file, end);
    image.carriesPackage = image.packageEndKnown && PackageEndsAt(file, end.end);
    return true;
}
