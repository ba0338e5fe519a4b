#include "platform/find.h"

#include "platform/ascii_case.h"

namespace platform {

namespace {

// Plain glob of '*' (any run, also empty) and '?' (exactly one character), ignoring ASCII
// case. Backtracks only to the last '*', which is enough for patterns of this kind.
bool Glob(const std::string& name, const std::string& pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || FoldAsciiLower(pattern[p]) == FoldAsciiLower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
    if (pattern.empty()) return false;
    if (pattern == "*" || pattern == "*.*") return true;
    if (Glob(name, pattern)) return true;
    // Windows lets a trailing ".*" also match a name without any extension ("readme.*" finds
    // "readme"), and a trailing "." match only names without a dot ("*." finds "Makefile").
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        return name.find('.') == std::string::npos && Glob(name, pattern.substr(0, pattern.size() - 2));
    if (pattern.back() == '.')
        return name.find('.') == std::string::npos && Glob(name, pattern.substr(0, pattern.size() - 1));
    return false;
}

bool FolderFind::Accept() { return PassesAttributeMask(entry_.attributes, mask_); }

}  // namespace platform
