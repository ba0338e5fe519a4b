#include "base/windows_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace {

struct UpperCasePair {
    std::uint16_t character;
    std::uint16_t upper;
};

constexpr UpperCasePair kUpperCase[] = {
#include "base/upper_case_table.inc"
};

// The table's only characters below 0x80 are a to z, with A to Z for their upper case, which is
// what the ASCII fold in AppendNameKey relies on.
constexpr bool AsciiPartIsAsciiFold() {
    int lower = 0;
    for (const UpperCasePair& pair : kUpperCase) {
        if (pair.character >= 0x80) continue;
        if (pair.character < 'a' || pair.character > 'z' || pair.upper != pair.character - 'a' + 'A') return false;
        ++lower;
    }
    return lower == 26;
}
static_assert(AsciiPartIsAsciiFold());

// The simple upper case of c, or c itself: characters beyond the Basic Multilingual Plane
// have no entry, as the file system's table holds none for them.
char32_t SimpleUpperCase(char32_t c) {
    if (c > 0xFFFF) return c;
    const auto* found = std::lower_bound(std::begin(kUpperCase), std::end(kUpperCase), c,
                                         [](const UpperCasePair& pair, char32_t key) { return pair.character < key; });
    return found != std::end(kUpperCase) && found->character == c ? found->upper : c;
}

// An undefined byte goes into a key behind this byte, which no UTF-8 text holds, so it can
// never meet a character there.
constexpr char kUndefinedByte = '\xFF';

// The ASCII letters that some other character has for its upper case (I for the dotless i,
// S for the long s), in both cases: where the code page is unknown, such a letter may be one
// name with bytes from 0x80 up.
constexpr std::array<bool, 128> kSharedAsciiLetters = [] {
    std::array<bool, 128> shared{};
    for (const UpperCasePair& pair : kUpperCase)
        if (pair.character >= 0x80 && pair.upper < 0x80) {
            shared[pair.upper] = true;
            if (pair.upper >= 'A' && pair.upper <= 'Z') shared[pair.upper - 'A' + 'a'] = true;
        }
    return shared;
}();

// Where the code page is unknown, a character from 0x80 up is one or more bytes from 0x80 up
// (a single-byte code page or UTF-8), and it may be one name with any other such character or
// with a shared ASCII letter. So all of those become one mark, and a run of marks one mark:
// names that are one under some code page then still share the key.
void AppendCoarseNameKey(std::string& key, std::string_view name) {
    constexpr char kMark = '\x80';
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || kSharedAsciiLetters[byte]) {
            if (key.empty() || key.back() != kMark) key += kMark;
        } else {
            key += FoldAsciiUpper(c);
        }
    }
}

void AppendNameKey(std::string& key, std::string_view name, unsigned codePage) {
    if (!IsKnownCodePage(codePage)) {
        AppendCoarseNameKey(key, name);
        return;
    }
    for (std::size_t at = 0; at < name.size();) {
        // Every code page here reads a byte below 0x80 as that ASCII character, whose upper
        // case is its ASCII one: the common case of a name without a table lookup per byte.
        if (static_cast<unsigned char>(name[at]) < 0x80) {
            key += FoldAsciiUpper(name[at]);
            ++at;
            continue;
        }
        const CodePageCharacter decoded = CharacterAt(codePage, name, at);
        if (decoded.defined) {
            AppendUtf8(key, SimpleUpperCase(decoded.character));
        } else {
            key += kUndefinedByte;
            key += name[at];
        }
        at += decoded.length;
    }
}

// Superscript one, two and three in cp1252 (and in Latin-1): Windows reserves COM and LPT
// followed by them as it does COM1 to COM3.
constexpr char kSuperscriptOne = '\xB9';
constexpr char kSuperscriptTwo = '\xB2';
constexpr char kSuperscriptThree = '\xB3';

bool IsPortNumber(char c) {
    return (c >= '1' && c <= '9') || c == kSuperscriptOne || c == kSuperscriptTwo || c == kSuperscriptThree;
}

}  // namespace

bool IsOnlyDotsAndBlanks(std::string_view component) {
    return !component.empty() && component.find_first_not_of(". ") == std::string_view::npos;
}

std::string_view WithoutTrailingDotsAndBlanks(std::string_view name) {
    const std::size_t last = name.find_last_not_of(". ");
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

bool IsWindowsDeviceName(std::string_view component) {
    // Up to the first dot or colon, by a loop of its own (find_first_of searches its set once
    // per character): every component of every item's target comes here.
    std::size_t cut = 0;
    while (cut < component.size() && component[cut] != '.' && component[cut] != ':') ++cut;
    std::string_view base = component.substr(0, cut);
    const std::size_t lastKept = base.find_last_not_of(' ');
    base = lastKept == std::string_view::npos ? std::string_view() : base.substr(0, lastKept + 1);

    static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (std::string_view device : kDevices)
        if (EqualsIgnoringAsciiCase(base, device)) return true;
    return base.size() == 4 &&
           (EqualsIgnoringAsciiCase(base.substr(0, 3), "COM") || EqualsIgnoringAsciiCase(base.substr(0, 3), "LPT")) &&
           IsPortNumber(base[3]);
}

bool StartsWithDriveRoot(std::string_view path) {
    return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool IsDriveRootOnly(std::string_view path) {
    if (path.size() == 3) return StartsWithDriveRoot(path);
    return path.size() == 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

bool IsForbiddenInWindowsName(unsigned char byte) {
    return byte < 32 || std::string_view("<>:\"|?*").find(static_cast<char>(byte)) != std::string_view::npos;
}

std::string WindowsNameKey(std::string_view name, unsigned codePage) {
    std::string key;
    key.reserve(name.size());
    AppendNameKey(key, name, codePage);
    return key;
}

bool SameWindowsName(std::string_view a, std::string_view b, unsigned codePage) {
    return WindowsNameKey(a, codePage) == WindowsNameKey(b, codePage);
}

std::string WindowsPathKey(std::string_view path, unsigned codePage) {
    std::string key;
    key.reserve(path.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        AppendNameKey(key, WithoutTrailingDotsAndBlanks(path.substr(start, end - start)), codePage);
        if (end == path.size()) break;
        if (key.empty() || key.back() != '\\') key += '\\';
        start = end + 1;
    }
    return key;
}
