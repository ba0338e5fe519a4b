#include "base/code_pages.h"

#include <array>
#include <cstdint>

namespace {

struct CodePageTable {
    unsigned codePage;
    std::array<std::uint16_t, 128> upperHalf;  // bytes 0x80..0xFF; 0: no character
};

constexpr CodePageTable kTables[] = {
#include "base/code_page_tables.inc"
};

constexpr char32_t kReplacement = 0xFFFD;

const CodePageTable* TableOf(unsigned codePage) {
    for (const CodePageTable& table : kTables)
        if (table.codePage == codePage) return &table;
    return nullptr;
}

// The character that starts at text[at], advancing at past it; false for a byte sequence that
// is no valid UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
bool NextUtf8(std::string_view text, std::size_t& at, char32_t& c) {
    const unsigned char first = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (first < 0x80) {
        c = first;
        ++at;
        return true;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2;
        c = first & 0x1F;
        minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        c = first & 0x0F;
        minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        c = first & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (text.size() - at < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    at += length;
    return true;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsKnownCodePage(unsigned codePage) { return codePage == kUtf8CodePage || TableOf(codePage) != nullptr; }

std::vector<unsigned> KnownCodePages() {
    std::vector<unsigned> pages;
    for (const CodePageTable& table : kTables) pages.push_back(table.codePage);
    pages.push_back(kUtf8CodePage);
    return pages;
}

bool Utf8ToCodePage(unsigned codePage, const std::string& utf8, std::string& out, std::string& missing) {
    out.clear();
    missing.clear();
    const CodePageTable* table = TableOf(codePage);
    if (table == nullptr && codePage != kUtf8CodePage) return false;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t start = at;
        char32_t c = 0;
        if (!NextUtf8(utf8, at, c)) return false;
        if (codePage == kUtf8CodePage || c < 0x80) {
            out.append(utf8, start, at - start);
            continue;
        }
        std::size_t index = 0;
        while (index < table->upperHalf.size() && table->upperHalf[index] != c) ++index;
        if (index == table->upperHalf.size() || c == 0) {
            missing = utf8.substr(start, at - start);
            return false;
        }
        out += static_cast<char>(0x80 + index);
    }
    return true;
}

std::string CodePageToUtf8(unsigned codePage, const std::string& text) {
    std::string out;
    out.reserve(text.size());  // each byte becomes at least one
    const CodePageTable* table = TableOf(codePage);
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else if (table != nullptr) {
            const char32_t c = table->upperHalf[byte - 0x80];
            AppendUtf8(out, c != 0 ? c : kReplacement);
            ++at;
        } else {
            const std::size_t start = at;
            char32_t c = 0;
            if (NextUtf8(text, at, c)) {
                out.append(text, start, at - start);
            } else {
                AppendUtf8(out, kReplacement);
                at = start + 1;
            }
        }
    }
    return out;
}

CodePageCharacter CharacterAt(unsigned codePage, std::string_view text, std::size_t at) {
    CodePageCharacter decoded;
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        decoded.character = byte;
        decoded.defined = true;
    } else if (codePage == kUtf8CodePage) {
        std::size_t next = at;
        decoded.defined = NextUtf8(text, next, decoded.character);
        decoded.length = decoded.defined ? next - at : 1;
    } else if (const CodePageTable* table = TableOf(codePage)) {
        decoded.character = table->upperHalf[byte - 0x80];
        decoded.defined = decoded.character != 0;
    }
    if (!decoded.defined) decoded.character = 0;
    return decoded;
}
