#include "write/manifest.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brand/branding.h"
#include "text/dos_time.h"
#include "text/host_paths.h"

namespace qvbpack {

namespace {

// Splits a line into blank-separated words; a double quote starts and ends a stretch in which
// blanks belong to the word. There are no escapes: the quote never occurs in a Windows path,
// and backslashes must stay as they are.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = "unbalanced double quote";
        return false;
    }
    if (inWord) words.push_back(word);
    return true;
}

std::string Resolve(const std::string& baseFolder, const std::string& path) {
    const std::filesystem::path p = FsPath(path);
    if (p.is_absolute() || baseFolder.empty()) return path;
    return FsText(FsPath(baseFolder) / p);
}

bool ParseFlags(const std::string& text, std::uint8_t& flags) {
    if (text.empty()) return false;
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, 0);
    } catch (...) {
        return false;
    }
    if (used != text.size() || value > 255) return false;
    flags = static_cast<std::uint8_t>(value);
    return true;
}

bool ParseCodePage(const std::string& text, unsigned& codePage) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5) return false;
    codePage = static_cast<unsigned>(std::stoul(text));
    return true;
}

struct LineParser {
    TitlePlan& plan;
    const std::string& baseFolder;
    std::string origin;
    std::string error;

    bool Fail(const std::string& message) {
        error = message;
        return false;
    }

    bool ParseItem(ItemKind kind, const std::vector<std::string>& words) {
        if (words.size() < 2) return Fail("'" + words[0] + "' needs a file");
        ItemSpec item;
        item.kind = kind;
        item.source = Resolve(baseFolder, words[1]);
        item.origin = origin;
        item.nameBase = baseFolder;
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string& w = words[i];
            if (w.rfind("as=", 0) == 0) {
                item.storedPath = w.substr(3);
                if (item.storedPath.empty()) return Fail("empty stored path in 'as='");
            } else if (w.rfind("time=", 0) == 0) {
                item.fileTime = ParseDosTime(w.substr(5));
                if (!item.fileTime) return Fail("bad time '" + w.substr(5) + "' (want YYYY-MM-DDTHH:MM:SS, 1980-2107)");
            } else if (w == "keep-path" && kind == ItemKind::Listed) {
                item.keepPath = true;
            } else if (w.rfind("at=", 0) == 0 && kind == ItemKind::Listed) {
                item.place = w.substr(3);
                if (item.place.empty())
                    return Fail("empty place in 'at=' (want a path below the working folder, e.g. at=data\\levels)");
            } else if (w == "flat" && kind == ItemKind::Listed) {
                item.flatFolder = true;
            } else {
                return Fail("unknown setting '" + w + "' for '" + words[0] + "'");
            }
        }
        if (!item.place.empty() && item.keepPath) return Fail("'at=' and 'keep-path' place the item twice; give one");
        if (!item.place.empty() && item.flatFolder) return Fail("'at=' and 'flat' place the item twice; give one");
        if (item.keepPath && item.flatFolder) return Fail("'keep-path' and 'flat' place the item twice; give one");
        plan.items.push_back(item);
        return true;
    }

    bool ParseLuggage(bool folder, const std::vector<std::string>& words) {
        if (words.size() < 2) return Fail("'" + words[0] + "' needs a file or folder");
        LuggageSpec luggage;
        luggage.folder = folder;
        luggage.source = Resolve(baseFolder, words[1]);
        luggage.origin = origin;
        luggage.nameBase = baseFolder;
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string& w = words[i];
            if (w.rfind("at=", 0) == 0) {
                luggage.location = w.substr(3);
            } else if (w.rfind("as=", 0) == 0) {
                luggage.storedPath = w.substr(3);
                if (luggage.storedPath.empty()) return Fail("empty stored path in 'as='");
            } else {
                return Fail("unknown setting '" + w + "' for '" + words[0] + "'");
            }
        }
        if (luggage.location.empty()) return Fail("'" + words[0] + "' needs at=LOCATION, e.g. at=C:\\docs\\");
        plan.luggage.push_back(luggage);
        return true;
    }

    bool ParseSingle(const std::vector<std::string>& words, std::string& target, bool isPath) {
        if (words.size() != 2) return Fail("'" + words[0] + "' takes exactly one value");
        target = isPath ? Resolve(baseFolder, words[1]) : words[1];
        return true;
    }

    // One text, quoted when it holds blanks: a product name, a copyright line.
    bool ParseText(const std::vector<std::string>& words, std::string& target) {
        if (words.size() < 2) return Fail("'" + words[0] + "' needs a text");
        if (words.size() > 2)
            return Fail("'" + words[0] + "' takes one text; put it in double quotes when it holds blanks");
        target = words[1];
        return true;
    }

    // The publisher's icon, version strings and box text. False when key is none of them;
    // otherwise true, with error set when the line is wrong.
    bool ParseBrandLine(const std::vector<std::string>& words) {
        const std::string& key = words[0];
        brand::BrandSettings& settings = plan.brand;
        if (key == "icon") {
            ParseSingle(words, settings.icon, true);
            return true;
        }
        if (brand::IsVersionSetting(key)) {
            std::string text;
            if (ParseText(words, text)) settings.SetString(key, text);
            return true;
        }
        if (key == "box-text") {
            std::string text;
            if (ParseText(words, text)) settings.boxText = text;
            return true;
        }
        if (key == "language") {
            std::string text;
            if (!ParseSingle(words, text, false)) return true;
            settings.language = brand::ParseLanguage(text);
            if (!settings.language) Fail("bad language '" + text + "' (want a Windows language id such as 0x0409)");
            return true;
        }
        return false;
    }

    bool Parse(const std::vector<std::string>& words) {
        const std::string& key = words[0];
        if (key == "runtime") return ParseItem(ItemKind::Runtime, words);
        if (key == "content") return ParseItem(ItemKind::Content, words);
        if (key == "item") return ParseItem(ItemKind::Listed, words);
        if (key == "raw") return ParseItem(ItemKind::Raw, words);
        if (key == "luggage") return ParseLuggage(false, words);
        if (key == "luggage-folder") return ParseLuggage(true, words);
        if (key == "launcher") return ParseSingle(words, plan.launcher, true);
        if (key == "output") return ParseSingle(words, plan.output, true);
        if (key == "flags") {
            std::string text;
            if (!ParseSingle(words, text, false)) return false;
            if (!ParseFlags(text, plan.packageFlags)) return Fail("bad flags '" + text + "' (want 0 to 255)");
            return true;
        }
        if (key == "codepage") {
            std::string text;
            if (!ParseSingle(words, text, false)) return false;
            unsigned value = 0;
            if (!ParseCodePage(text, value)) return Fail("bad code page '" + text + "' (want a number such as 1252)");
            plan.codePage = value;
            return true;
        }
        if (key == "time") {
            std::string text;
            if (!ParseSingle(words, text, false)) return false;
            plan.defaultTime = ParseDosTime(text);
            if (!plan.defaultTime) return Fail("bad time '" + text + "' (want YYYY-MM-DDTHH:MM:SS, 1980-2107)");
            return true;
        }
        if (ParseBrandLine(words)) return error.empty();
        return Fail("unknown directive '" + key + "'");
    }
};

}  // namespace

bool ParseManifest(const std::string& text, const std::string& name, const std::string& baseFolder,
                   TitlePlan& plan, std::vector<std::string>& errors) {
    const std::size_t errorsBefore = errors.size();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A byte-order mark from an editor is no part of the first directive.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;

        LineParser parser{plan, baseFolder, name + ":" + std::to_string(number), {}};
        std::vector<std::string> words;
        if (!SplitWords(line, words, parser.error) || !parser.Parse(words))
            errors.push_back(parser.origin + ": " + parser.error);
    }
    return errors.size() == errorsBefore;
}

bool ReadManifest(const std::string& hostPath, TitlePlan& plan, std::vector<std::string>& errors) {
    std::ifstream in(FsPath(hostPath), std::ios::binary);
    if (!in) {
        errors.push_back(hostPath + ": cannot read the manifest");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string folder = FsText(FsPath(hostPath).parent_path());
    return ParseManifest(text.str(), hostPath, folder, plan, errors);
}

void SplitAssignment(const std::string& value, std::string& source, std::string& target) {
    const std::size_t equals = value.rfind('=');
    if (equals == std::string::npos) {
        source = value;
        target.clear();
        return;
    }
    source = value.substr(0, equals);
    target = value.substr(equals + 1);
}

}  // namespace qvbpack
