// Text comparison and case folding of the ANSI code page.
#pragma once

#include <cstddef>

namespace platform {

// Locale-aware comparison, <0, 0 or >0 (lstrcmpiA / lstrcmpA). Null counts as the empty text.
// The POSIX backend compares bytes, folding ASCII letters for the case-insensitive form: the
// host has no ANSI code page, and every caller only needs a consistent order.
int CompareTextNoCase(const char* a, const char* b);
int CompareText(const char* a, const char* b);

// Folds length characters in place to lower or upper case (CharLowerBuffA / CharUpperBuffA).
// Stops at nothing: a NUL inside is folded like any other byte (it stays NUL).
void FoldToLower(char* text, std::size_t length);
void FoldToUpper(char* text, std::size_t length);

}  // namespace platform
