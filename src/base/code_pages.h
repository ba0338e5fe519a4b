// Windows ANSI code pages: the 8-bit text of the names inside a title.
//
// The launcher hands stored names to the ANSI functions of the system it runs on, so a title's
// names are bytes of that system's ANSI code page. The tools read UTF-8 (manifests, command
// lines, host file names) and convert between the two here, with one table per code page that
// every build shares, so that the Linux and the Windows build write the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The code page of Western European Windows, which German titles are written for.
inline constexpr unsigned kDefaultCodePage = 1252;
// A system whose ANSI code page is UTF-8: names are stored as UTF-8 unchanged.
inline constexpr unsigned kUtf8CodePage = 65001;
// No code page by number: the launcher's names are the ANSI text of whatever system it runs on.
inline constexpr unsigned kUnknownCodePage = 0;

// True for the code pages these conversions know: the single-byte ANSI code pages 874 and
// 1250 to 1258, and 65001.
bool IsKnownCodePage(unsigned codePage);
// The known code pages, ascending, for messages.
std::vector<unsigned> KnownCodePages();

// Converts UTF-8 text to the code page. False when the text is no valid UTF-8, or holds a
// character that the code page has no byte for; missing then holds that first character (as
// UTF-8; empty for invalid UTF-8) and out is unspecified.
bool Utf8ToCodePage(unsigned codePage, const std::string& utf8, std::string& out, std::string& missing);

// Decodes text of the code page to UTF-8. A byte the code page leaves undefined (and, for
// 65001, a byte that is no part of valid UTF-8) becomes U+FFFD, so that whatever a title holds
// can be shown.
std::string CodePageToUtf8(unsigned codePage, const std::string& text);

// Appends the character c (at most U+10FFFF) to out as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// One character of text in a code page: what the system makes of the bytes at one place.
struct CodePageCharacter {
    char32_t character = 0;  // the Unicode character, when defined
    std::size_t length = 1;  // the bytes it takes, at least one
    // False for a byte the code page leaves undefined, and, for 65001, a byte that begins no
    // valid UTF-8 sequence; such a byte is taken alone. Every byte from 0x80 up is undefined
    // in a code page these conversions do not know.
    bool defined = false;
};

// The character that begins at text[at], at < text.size().
CodePageCharacter CharacterAt(unsigned codePage, std::string_view text, std::size_t at);
