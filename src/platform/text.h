// Text comparison and case folding of the ANSI code page.
#pragma once

#include <cstddef>

namespace platform {

// Locale-aware comparison, <0, 0 or >0 (lstrcmpiA / lstrcmpA). Null counts as the empty text.
// The POSIX backend compares bytes, folding ASCII letters to lower case for the
// case-insensitive form: the host has no ANSI code page, and every caller only needs a
// consistent order. The two orders differ where Windows' word sort does: lstrcmpA puts "a"
// before "A" and weighs punctuation differently, the host port compares byte values. Only
// equality, and the order of texts made of letters of one case and digits, are the same on
// both.
int CompareTextNoCase(const char* a, const char* b);
int CompareText(const char* a, const char* b);

// Folds length characters in place to lower or upper case (CharLowerBuffA / CharUpperBuffA).
// Stops at nothing: a NUL inside is folded like any other byte (it stays NUL). Windows folds
// the letters of the ANSI code page (an upper-case umlaut too); the host port ASCII letters
// only.
void FoldToLower(char* text, std::size_t length);
void FoldToUpper(char* text, std::size_t length);

// The system's ANSI code page (GetACP): the one the names of this process's file calls, its
// command line and a title's stored names are text of. The host port's file names are UTF-8
// bytes, so it answers 65001.
unsigned SystemCodePage();

}  // namespace platform
