// Windows ANSI code pages: the 8-bit text of the names inside a title.
//
// The launcher hands stored names to the ANSI functions of the system it runs on, so a title's
// names are bytes of that system's ANSI code page. The tools read UTF-8 (manifests, command
// lines, host file names) and convert between the two here, with one table per code page that
// every build shares, so that the Linux and the Windows build write the same bytes.
#pragma once

#include <string>
#include <vector>

// The code page of Western European Windows, which German titles are written for.
inline constexpr unsigned kDefaultCodePage = 1252;
// A system whose ANSI code page is UTF-8: names are stored as UTF-8 unchanged.
inline constexpr unsigned kUtf8CodePage = 65001;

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

// The text with every letter in upper case, byte for byte in the code page: how a Windows file
// system compares names (without regard to case, "\xDC" and "\xFC", U and u umlaut in 1252,
// are one name). Letters whose upper case is another length (the sharp s) stay as they are, as
// the file system's upper-case table keeps them. For 65001 only ASCII letters are folded.
std::string FoldToUpperCase(unsigned codePage, const std::string& text);
