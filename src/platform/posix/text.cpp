#include "platform/text.h"

#include "platform/posix/host_entries.h"

namespace platform {

namespace {

int Compare(const char* a, const char* b, bool foldCase) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
    for (;; ++x, ++y) {
        unsigned char cx = *x, cy = *y;
        if (foldCase) {
            cx = static_cast<unsigned char>(FoldAsciiLower(static_cast<char>(cx)));
            cy = static_cast<unsigned char>(FoldAsciiLower(static_cast<char>(cy)));
        }
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

}  // namespace

int CompareTextNoCase(const char* a, const char* b) { return Compare(a, b, true); }

int CompareText(const char* a, const char* b) { return Compare(a, b, false); }

void FoldToLower(char* text, std::size_t length) {
    if (text == nullptr) return;
    for (std::size_t i = 0; i < length; ++i) text[i] = FoldAsciiLower(text[i]);
}

void FoldToUpper(char* text, std::size_t length) {
    if (text == nullptr) return;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

}  // namespace platform
