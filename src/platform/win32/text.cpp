#include "platform/text.h"

#include <windows.h>

namespace platform {

int CompareTextNoCase(const char* a, const char* b) { return lstrcmpiA(a != nullptr ? a : "", b != nullptr ? b : ""); }

int CompareText(const char* a, const char* b) { return lstrcmpA(a != nullptr ? a : "", b != nullptr ? b : ""); }

void FoldToLower(char* text, std::size_t length) {
    // CharLowerBuffA takes a 32-bit count; longer texts go in pieces.
    while (text != nullptr && length > 0) {
        const DWORD piece = length > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(length);
        CharLowerBuffA(text, piece);
        text += piece;
        length -= piece;
    }
}

void FoldToUpper(char* text, std::size_t length) {
    while (text != nullptr && length > 0) {
        const DWORD piece = length > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(length);
        CharUpperBuffA(text, piece);
        text += piece;
        length -= piece;
    }
}

unsigned SystemCodePage() { return GetACP(); }

}  // namespace platform
