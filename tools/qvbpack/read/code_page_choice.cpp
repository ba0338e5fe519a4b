#include "read/code_page_choice.h"

#include "base/code_pages.h"

namespace qvbpack {

namespace {

bool ValidIn(unsigned codePage, const std::string& name) {
    for (std::size_t at = 0; at < name.size();) {
        // Every code page reads a byte below 0x80 alone, as that ASCII character.
        if (static_cast<unsigned char>(name[at]) < 0x80) {
            ++at;
            continue;
        }
        const CodePageCharacter c = CharacterAt(codePage, name, at);
        if (!c.defined) return false;
        at += c.length;
    }
    return true;
}

bool HasHighByte(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Hands every stored name to f, in StoredNames' order, until f returns false; false then.
// Walks the title rather than copy 2 x 10^5 names first.
template <typename F>
bool EveryStoredName(const InspectedTitle& title, F f) {
    if (!f(title.runtimePath) || !f(title.contentPath)) return false;
    for (const std::string& name : title.unpackNames)
        if (!f(name)) return false;
    for (const InspectedEntry& entry : title.entries)
        if (!f(entry.path) || !f(entry.altPath)) return false;
    for (const auto* records : {&title.luggageFiles, &title.luggageFolders})
        for (const InspectedLuggage& luggage : *records)
            if (!f(luggage.path) || !f(luggage.location)) return false;
    return true;
}

}  // namespace

std::vector<std::string> StoredNames(const InspectedTitle& title) {
    std::vector<std::string> names;
    EveryStoredName(title, [&](const std::string& name) {
        names.push_back(name);
        return true;
    });
    return names;
}

CodePageChoice ChooseCodePage(const InspectedTitle& title, unsigned given) {
    if (given != 0) return {given, CodePageChoice::Source::Given};
    bool multiByte = false;
    const bool allUtf8 = EveryStoredName(title, [&](const std::string& name) {
        // A name of ASCII alone (nearly every one) is UTF-8 as it stands: one look at it.
        if (!HasHighByte(name)) return true;
        if (!ValidIn(kUtf8CodePage, name)) return false;
        multiByte = true;
        return true;
    });
    if (!allUtf8) return {kDefaultCodePage, CodePageChoice::Source::Default};
    if (multiByte) return {kUtf8CodePage, CodePageChoice::Source::Found};
    return {kDefaultCodePage, CodePageChoice::Source::Default};
}

std::string DescribeCodePage(const CodePageChoice& choice) {
    std::string text = "code page " + std::to_string(choice.codePage);
    switch (choice.source) {
        case CodePageChoice::Source::Given: return text + " (given)";
        case CodePageChoice::Source::Found: return text + " (found: the names are UTF-8)";
        case CodePageChoice::Source::Default: break;
    }
    return text + " (the default; --codepage N names another)";
}

const char* CodePageSourceWord(CodePageChoice::Source source) {
    switch (source) {
        case CodePageChoice::Source::Given: return "given";
        case CodePageChoice::Source::Found: return "found";
        case CodePageChoice::Source::Default: break;
    }
    return "default";
}

std::string FirstNameNotIn(const InspectedTitle& title, unsigned codePage) {
    std::string stray;
    EveryStoredName(title, [&](const std::string& name) {
        if (ValidIn(codePage, name)) return true;
        stray = name;
        return false;
    });
    return stray;
}

}  // namespace qvbpack
