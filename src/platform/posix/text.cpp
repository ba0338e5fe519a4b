#include "platform/text.h"

#include <string_view>

#include "platform/ascii_case.h"

namespace platform {

namespace {

std::string_view TextOf(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

}  // namespace

int CompareTextNoCase(const char* a, const char* b) {
    return CompareTerminatedIgnoringAsciiCase(a != nullptr ? a : "", b != nullptr ? b : "");
}

int CompareText(const char* a, const char* b) {
    const int order = TextOf(a).compare(TextOf(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void FoldToLower(char* text, std::size_t length) {
    if (text == nullptr) return;
    for (std::size_t i = 0; i < length; ++i) text[i] = FoldAsciiLower(text[i]);
}

void FoldToUpper(char* text, std::size_t length) {
    if (text == nullptr) return;
    for (std::size_t i = 0; i < length; ++i) text[i] = FoldAsciiUpper(text[i]);
}

unsigned SystemCodePage() { return 65001; }

}  // namespace platform
