// Case rules of ASCII letters only, for names that must compare the same whatever the code page
// and whatever the machine: the bytes 0x80 and above are never folded, so "Ä" and "ä" stay two
// names here while every build agrees on that.
//
// This is the lowest piece of the Windows name rules; it lives in the platform layer because
// the platform's own code (wildcards, the host port's case-insensitive path lookup) needs it and
// may include nothing above itself. Everything else reaches it through base/windows_names.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline char FoldAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline char FoldAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The same text when A-Z and a-z are taken as equal; every other byte must match exactly.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAsciiLower(a[i]) != FoldAsciiLower(b[i])) return false;
    return true;
}

// <0, 0 or >0: A-Z folded to a-z, then the bytes compared as unsigned values, the shorter text
// first when one is the start of the other. A fixed order that no locale changes; it stops at
// neither a NUL nor anything else inside the views.
inline int CompareIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(FoldAsciiLower(a[i]));
        const unsigned char y = static_cast<unsigned char>(FoldAsciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The same order for NUL-terminated texts, read up to their first difference or their NUL
// and never further: the terminator is smaller than any byte, so a text that is the start of
// the other comes first, as above. Sorting and searching 10^5 names calls this millions of
// times; measuring both lengths first would read every name to its end on each call.
inline int CompareTerminatedIgnoringAsciiCase(const char* a, const char* b) {
    for (std::size_t i = 0;; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == y) {
            if (x == 0) return 0;
            continue;
        }
        x = static_cast<unsigned char>(FoldAsciiLower(static_cast<char>(x)));
        y = static_cast<unsigned char>(FoldAsciiLower(static_cast<char>(y)));
        if (x != y) return x < y ? -1 : 1;
    }
}

}  // namespace platform
