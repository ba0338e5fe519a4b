#include "read/code_page_choice.h"

#include "base/code_pages.h"

namespace qvbpack {

namespace {

bool ValidIn(unsigned codePage, const std::string& name) {
    for (std::size_t at = 0; at < name.size();) {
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

}  // namespace

std::vector<std::string> StoredNames(const InspectedTitle& title) {
    std::vector<std::string> names = {title.runtimePath, title.contentPath};
    names.insert(names.end(), title.unpackNames.begin(), title.unpackNames.end());
    for (const InspectedEntry& entry : title.entries) {
        names.push_back(entry.path);
        names.push_back(entry.altPath);
    }
    for (const auto* records : {&title.luggageFiles, &title.luggageFolders}) {
        for (const InspectedLuggage& luggage : *records) {
            names.push_back(luggage.path);
            names.push_back(luggage.location);
        }
    }
    return names;
}

CodePageChoice ChooseCodePage(const InspectedTitle& title, unsigned given) {
    if (given != 0) return {given, CodePageChoice::Source::Given};
    bool multiByte = false;
    for (const std::string& name : StoredNames(title)) {
        if (!ValidIn(kUtf8CodePage, name)) return {kDefaultCodePage, CodePageChoice::Source::Default};
        multiByte = multiByte || HasHighByte(name);
    }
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
    for (const std::string& name : StoredNames(title))
        if (!ValidIn(codePage, name)) return name;
    return std::string();
}

}  // namespace qvbpack
