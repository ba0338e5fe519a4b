#include "write/manifest.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <sstream>

#include "base/code_pages.h"
#include "brand/branding.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "text/dos_time.h"
#include "write/build.h"
#include "text/suggest.h"
#include "text/host_paths.h"

namespace qvbpack {

namespace {

// Splits a line into blank-separated words; a double quote starts and ends a stretch in which
// blanks belong to the word. There are no escapes: the quote never occurs in a Windows path,
// and backslashes must stay as they are. A '#' that begins a word (after blank space, outside
// quotes) starts a comment that runs to the end of the line; one inside a word is part of it,
// so "file#1.txt" stays a name.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '#' && !quoted && !inWord) break;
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
    // Normal, so that messages show "dist/Demo.exe" rather than "demo/../dist/Demo.exe"; the
    // build takes every path lexically the same way.
    return FsText((FsPath(baseFolder) / p).lexically_normal());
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

    // A setting is "key=value" or a bare word; the suggestion compares the key.
    bool UnknownSetting(const std::string& word, const std::string& directive, const std::vector<std::string>& known) {
        const std::size_t equals = word.find('=');
        const std::string key = equals == std::string::npos ? word : word.substr(0, equals + 1);
        return Fail("unknown setting '" + word + "' for '" + directive + "'" + DidYouMean(key, known));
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
                std::vector<std::string> known = {"as=", "time="};
                if (kind == ItemKind::Listed) known.insert(known.end(), {"keep-path", "at=", "flat"});
                return UnknownSetting(w, words[0], known);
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
                return UnknownSetting(w, words[0], {"at=", "as="});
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

    // The same for a path whose later problems are named at this line.
    bool ParseSingle(const std::vector<std::string>& words, std::string& target, std::string& where, bool isPath) {
        if (!ParseSingle(words, target, isPath)) return false;
        where = origin;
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

    bool ParseFlagsLine(const std::vector<std::string>& words) {
        std::string text;
        if (!ParseSingle(words, text, false)) return false;
        if (!ParseFlags(text, plan.packageFlags)) return Fail("bad flags '" + text + "' (want 0 to 255)");
        return true;
    }

    bool ParseCodePageLine(const std::vector<std::string>& words) {
        std::string text;
        if (!ParseSingle(words, text, false)) return false;
        unsigned value = 0;
        if (!ParseCodePage(text, value)) return Fail("bad code page '" + text + "' (want a number such as 1252)");
        if (!IsKnownCodePage(value)) {
            std::string known;
            for (unsigned page : KnownCodePages()) known += (known.empty() ? "" : ", ") + std::to_string(page);
            return Fail("code page " + text + " is not one qvbpack knows (" + known + ")");
        }
        plan.codePage = value;
        return true;
    }

    bool ParseTimeLine(const std::vector<std::string>& words) {
        std::string text;
        if (!ParseSingle(words, text, false)) return false;
        plan.defaultTime = ParseDosTime(text);
        if (!plan.defaultTime) return Fail("bad time '" + text + "' (want YYYY-MM-DDTHH:MM:SS, 1980-2107)");
        return true;
    }

    bool Parse(const std::vector<std::string>& words);
};

using Words = std::vector<std::string>;

// Every directive, one row each: its keyword and what reads its line.
struct Directive {
    const char* keyword;
    bool (*parse)(LineParser& parser, const Words& words);
};

const Directive kDirectives[] = {
    {"runtime", [](LineParser& p, const Words& w) { return p.ParseItem(ItemKind::Runtime, w); }},
    {"content", [](LineParser& p, const Words& w) { return p.ParseItem(ItemKind::Content, w); }},
    {"item", [](LineParser& p, const Words& w) { return p.ParseItem(ItemKind::Listed, w); }},
    {"raw", [](LineParser& p, const Words& w) { return p.ParseItem(ItemKind::Raw, w); }},
    {"luggage", [](LineParser& p, const Words& w) { return p.ParseLuggage(false, w); }},
    {"luggage-folder", [](LineParser& p, const Words& w) { return p.ParseLuggage(true, w); }},
    {"launcher", [](LineParser& p, const Words& w) { return p.ParseSingle(w, p.plan.launcher, p.plan.launcherOrigin, true); }},
    {"output", [](LineParser& p, const Words& w) { return p.ParseSingle(w, p.plan.output, p.plan.outputOrigin, true); }},
    {"flags", [](LineParser& p, const Words& w) { return p.ParseFlagsLine(w); }},
    {"codepage", [](LineParser& p, const Words& w) { return p.ParseCodePageLine(w); }},
    {"time", [](LineParser& p, const Words& w) { return p.ParseTimeLine(w); }},
};

bool LineParser::Parse(const Words& words) {
    const std::string& key = words[0];
    for (const Directive& directive : kDirectives)
        if (key == directive.keyword) return directive.parse(*this, words);
    // The branding lines: the icon, the version strings and the box text.
    if (ParseBrandLine(words)) return error.empty();
    std::vector<std::string> keywords;
    for (const Directive& directive : kDirectives) keywords.push_back(directive.keyword);
    keywords.insert(keywords.end(), {"icon", "box-text", "language"});
    for (const brand::VersionField& field : brand::kVersionFields) keywords.push_back(field.setting);
    return Fail("unknown directive '" + key + "'" + DidYouMean(key, keywords));
}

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
        LineParser parser{plan, baseFolder, name + ":" + std::to_string(number), {}};
        std::vector<std::string> words;
        if (!SplitWords(line, words, parser.error)) {
            errors.push_back(parser.origin + ": " + parser.error);
            continue;
        }
        // Blank, or nothing but a comment.
        if (words.empty()) continue;
        if (!parser.Parse(words)) errors.push_back(parser.origin + ": " + parser.error);
    }
    return errors.size() == errorsBefore;
}

bool ReadManifest(const std::string& hostPath, TitlePlan& plan, std::vector<std::string>& errors) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(FsPath(hostPath), ec);
    if (!std::filesystem::exists(status)) {
        errors.push_back(hostPath + ": no such manifest");
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        errors.push_back(hostPath + ": is a folder, not a manifest");
        return false;
    }
    std::ifstream in(FsPath(hostPath), std::ios::binary);
    if (!in) {
        // The stream keeps no reason; the system's own open of the file tells it.
        platform::File probe(SystemPathOfHost(hostPath), platform::OpenMode::Read);
        errors.push_back(hostPath + ": cannot read the manifest" +
                         (probe.IsOpen() ? std::string() : " (" + platform::SystemErrorText(platform::LastSystemError()) + ")"));
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string folder = FsText(FsPath(hostPath).parent_path());
    return ParseManifest(text.str(), hostPath, folder, plan, errors);
}

void SplitAtLastEquals(const std::string& value, std::string& source, std::string& target) {
    const std::size_t equals = value.rfind('=');
    source = equals == std::string::npos ? value : value.substr(0, equals);
    target = equals == std::string::npos ? std::string() : value.substr(equals + 1);
}

void SplitAssignment(const std::string& value, std::string& source, std::string& target) {
    // Only an '=' that a stored path or location follows splits: file names may hold '=' too
    // ("a=b.txt"), stored paths begin with a drive root or a backslash. A drive with a forward
    // slash splits as well, so that the build names that stored path as the wrong one it is.
    const auto storedPathAt = [&](std::size_t at) {
        if (at < value.size() && value[at] == '\\') return true;
        return at + 2 < value.size() && std::isalpha(static_cast<unsigned char>(value[at])) != 0 &&
               value[at + 1] == ':' && (value[at + 2] == '\\' || value[at + 2] == '/');
    };
    std::size_t equals = value.rfind('=');
    while (equals != std::string::npos && !storedPathAt(equals + 1))
        equals = equals == 0 ? std::string::npos : value.rfind('=', equals - 1);
    if (equals == std::string::npos) {
        source = value;
        target.clear();
        return;
    }
    source = value.substr(0, equals);
    target = value.substr(equals + 1);
}

}  // namespace qvbpack
