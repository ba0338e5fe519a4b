#include "base/windows_names.h"

namespace {

// Superscript one, two and three in cp1252 (and in Latin-1): Windows reserves COM and LPT
// followed by them as it does COM1 to COM3.
constexpr char kSuperscriptOne = '\xB9';
constexpr char kSuperscriptTwo = '\xB2';
constexpr char kSuperscriptThree = '\xB3';

bool IsPortNumber(char c) {
    return (c >= '1' && c <= '9') || c == kSuperscriptOne || c == kSuperscriptTwo || c == kSuperscriptThree;
}

}  // namespace

bool IsOnlyDotsAndBlanks(std::string_view component) {
    return !component.empty() && component.find_first_not_of(". ") == std::string_view::npos;
}

std::string_view WithoutTrailingDotsAndBlanks(std::string_view name) {
    const std::size_t last = name.find_last_not_of(". ");
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

bool IsWindowsDeviceName(std::string_view component) {
    std::string_view base = component.substr(0, component.find_first_of(".:"));
    const std::size_t lastKept = base.find_last_not_of(' ');
    base = lastKept == std::string_view::npos ? std::string_view() : base.substr(0, lastKept + 1);

    static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (std::string_view device : kDevices)
        if (EqualsIgnoringAsciiCase(base, device)) return true;
    return base.size() == 4 &&
           (EqualsIgnoringAsciiCase(base.substr(0, 3), "COM") || EqualsIgnoringAsciiCase(base.substr(0, 3), "LPT")) &&
           IsPortNumber(base[3]);
}

bool StartsWithDriveRoot(std::string_view path) {
    return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool IsDriveRootOnly(std::string_view path) {
    if (path.size() == 3) return StartsWithDriveRoot(path);
    return path.size() == 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

bool IsForbiddenInWindowsName(unsigned char byte) {
    return byte < 32 || std::string_view("<>:\"|?*").find(static_cast<char>(byte)) != std::string_view::npos;
}
