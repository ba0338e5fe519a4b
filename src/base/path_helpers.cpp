#include "base/path_helpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/system.h"
#include "platform/text.h"

namespace {

// Length of text up to its terminator, looking at no more than limit characters, so that a
// buffer without a terminator is never read past the room a path may have.
std::size_t BoundedLength(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return length;
}

// The text of a string as a C string would see it: up to its first NUL.
std::string_view AsText(const std::string& s) {
    const std::size_t nul = s.find('\0');
    return std::string_view(s.data(), nul == std::string::npos ? s.size() : nul);
}

std::string Lowered(std::string_view text) {
    std::string copy(text);
    if (!copy.empty()) platform::FoldToLower(copy.data(), copy.size());
    return copy;
}

std::string_view TrimmedSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The parts of a path as the split rule has them; each part at most 255 characters (the drive
// 2), and only the first kMaxPath characters of the path count.
struct PathParts {
    std::string_view drive;
    std::string_view folder;
    std::string_view name;
    std::string_view extension;
};

constexpr std::size_t kMaxPart = 255;

std::string_view Capped(std::string_view part) { return part.substr(0, std::min(part.size(), kMaxPart)); }

PathParts SplitPath(const std::string& path) {
    std::string_view rest = AsText(path);
    rest = rest.substr(0, std::min(rest.size(), kMaxPath));

    PathParts parts;
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    // The last separator, by a loop of its own: find_last_of with a set searches the set once
    // per character, and every flat item's name is split here.
    std::size_t folderLength = rest.size();
    while (folderLength > 0 && !IsPathSeparator(rest[folderLength - 1])) --folderLength;
    std::string_view last = rest.substr(folderLength);
    // "." and ".." name folders, not a file with an empty name and an extension.
    if (last == "." || last == "..") {
        folderLength = rest.size();
        last = {};
    }
    parts.folder = Capped(rest.substr(0, folderLength));
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = Capped(last);
    } else {
        parts.name = Capped(last.substr(0, dot));
        parts.extension = Capped(last.substr(dot));
    }
    return parts;
}

// Reads up to count bytes; the number of bytes delivered (a failure delivers none). A read of a
// disk file stops short only at its end, so one call is all there is to it.
std::uint32_t ReadUpTo(platform::FileHandle file, char* buffer, std::uint32_t count) {
    const std::int64_t got = platform::ReadFile(file, buffer, count);
    return got > 0 ? static_cast<std::uint32_t>(got) : 0;
}

}  // namespace

void AddTrailingBackslash(std::string& path) {
    if (path.empty()) return;
    const std::size_t last = path.find_last_not_of('\\');
    path.erase(last == std::string::npos ? 0 : last + 1);
    path += '\\';
}

bool GetFileName(const std::string& path, std::string& out) {
    if (AsText(path).empty()) return false;
    const PathParts parts = SplitPath(path);
    if (parts.name.empty()) return false;
    std::string result(parts.name);
    result += parts.extension;
    out = std::move(result);
    return true;
}

bool GetDriveAndFolder(const std::string& path, std::string& out) {
    if (AsText(path).empty()) return false;
    const PathParts parts = SplitPath(path);
    if (parts.drive.empty()) return false;
    std::string result(parts.drive);
    result += parts.folder;
    out = std::move(result);
    return true;
}

char* GetProgramFolder(char* buffer) {
    if (buffer == nullptr) return buffer;
    // The system hands out at most kMaxPath - 1 characters of its own path, as a buffer of
    // kMaxPath would hold them; the cut happens inside that text.
    const std::string program = platform::GetProgramPath();
    const std::size_t length = BoundedLength(program.c_str(), std::min(program.size(), kMaxPath - 1));
    std::memcpy(buffer, program.data(), length);
    buffer[length] = '\0';
    char* last = std::strrchr(buffer, '\\');
    if (last == buffer)
        buffer[0] = '\0';
    else if (last != nullptr)
        last[1] = '\0';
    return buffer;
}

namespace {

// The attributes of a path that PathExists accepts, kNoAttributes for any other.
std::uint32_t CheckedAttributes(const char* path) {
    if (path == nullptr) return platform::kNoAttributes;
    const std::size_t length = BoundedLength(path, kMaxPath);
    if (length < 2 || length >= kMaxPath) return platform::kNoAttributes;
    return platform::GetAttributes(std::string(path, length));
}

}  // namespace

bool PathExists(const char* path) { return CheckedAttributes(path) != platform::kNoAttributes; }

bool IsFolder(const char* path) {
    const std::uint32_t attributes = CheckedAttributes(path);
    return attributes != platform::kNoAttributes && (attributes & platform::kAttrDirectory) != 0;
}

bool CreateFoldersOfPath(const char* path) {
    if (path == nullptr) return false;
    const std::size_t length = BoundedLength(path, kMaxPath);
    if (length >= kMaxPath) return false;
    char copy[kMaxPath];
    std::memcpy(copy, path, length);
    copy[length] = '\0';
    // Position 3 is the first that can end a folder below a drive root ("C:\a"); the root
    // itself is never created.
    for (std::size_t i = 3; i < length; ++i) {
        if (copy[i] != '\\') continue;
        const std::string prefix(copy, i);
        if (PathExists(prefix.c_str())) continue;
        if (!platform::CreateFolder(prefix)) return false;
    }
    return true;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    return Lowered(AsText(text)).find(Lowered(AsText(part))) != std::string::npos;
}

bool EndsWithNoCase(const char* text, const char* suffix) {
    if (text == nullptr || suffix == nullptr) return false;
    const std::string haystack = Lowered(TrimmedSpaces(text));
    const std::string needle = Lowered(TrimmedSpaces(suffix));
    const std::size_t at = haystack.find(needle);
    return at != std::string::npos && at + needle.size() == haystack.size();
}

int FindText(const char* text, const char* part, bool caseSensitive, int start) {
    if (text == nullptr || part == nullptr) return -1;
    const std::string_view whole(text);
    // A start outside the text would have the search begin in memory that is not the text's.
    if (start < 0 || static_cast<std::size_t>(start) > whole.size()) return -1;
    const std::size_t at = caseSensitive ? whole.find(part, static_cast<std::size_t>(start))
                                         : Lowered(whole).find(Lowered(part), static_cast<std::size_t>(start));
    if (at == std::string_view::npos || at > static_cast<std::size_t>(INT32_MAX)) return -1;
    return static_cast<int>(at);
}

void ReplaceChar(const std::string& in, std::string& out, char from, char to) {
    std::string result = in;
    std::replace(result.begin(), result.end(), from, to);
    out = std::move(result);
}

void ReadShortString(std::string& out, platform::FileHandle file) {
    // Length bytes that could not be read count as zero, so a file that ends inside the length
    // gives at most what its one byte says, and then the read of the text comes up short.
    char lengthBytes[2] = {0, 0};
    ReadUpTo(file, lengthBytes, 2);
    const std::uint32_t length = static_cast<unsigned char>(lengthBytes[0]) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(lengthBytes[1])) << 8);
    std::string bytes(length, '\0');
    if (length != 0) bytes.resize(ReadUpTo(file, bytes.data(), length));
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    out = std::move(bytes);
}

bool HasFlags(int a, int b) { return (a & b) != 0; }

void TrimLeadingChar(char* text, char c) {
    if (text == nullptr || c == '\0') return;
    std::size_t run = 0;
    while (text[run] == c) ++run;
    if (run == 0) return;
    std::memmove(text, text + run, std::strlen(text + run) + 1);
}

void TrimTrailingChar(char* text, char c) {
    if (text == nullptr || c == '\0') return;
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == c) --length;
    text[length] = '\0';
}
