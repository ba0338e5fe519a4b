// Folder listing with the attribute filter of the classic DOS find-first call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct FoundEntry {
    std::string name;           // bare name, "." and ".." included where the system reports them
    std::uint32_t attributes;   // Windows attribute bits (files.h)
    std::uint64_t size;         // bytes; 0 for folders
    // The attributes are the entry's own, read without following it should it be a link (the
    // host port's, from lstat), so a link shows as one. Windows' listings may describe what a
    // link points to (Wine lists a link to a file as a plain file): there only a look at the
    // entry itself tells.
    bool ownAttributes = false;
};

// Lists the entries of one folder that match a wildcard pattern ("*.*", "*.dat", "a?c"), with
// Windows' matching rules: case-insensitive, "*.*" matches every name, also one without a dot.
// "." and ".." come too (Windows reports them for every folder but a drive root, the host
// port for every folder), so callers skip them by name. NTFS reports entries in the order of
// their names, FAT in the order of creation; the host port sorts them by name with ASCII case
// folded, so the order is the same from run to run. An entry removed while the listing runs
// may be left out; one created meanwhile may or may not appear.
//
// The attribute mask behaves as DOS find-first did, which callers rely on: an entry that has
// any of hidden, system or directory and shares none of those three with the mask is dropped.
// So a mask of read-only + hidden + system (7) sees every file, hidden and system ones
// included, but no plain folder, and a mask of directory (16) sees folders and plain files.
class FolderFind {
public:
    FolderFind();
    FolderFind(const FolderFind&) = delete;
    FolderFind& operator=(const FolderFind&) = delete;
    ~FolderFind();

    // pattern: folder + "\" + wildcard; a pattern without a folder lists the current folder.
    // False when the folder cannot be listed or nothing matches. Starting again ends the
    // previous listing.
    bool First(const std::string& pattern, std::uint32_t attributeMask);
    // False when there are no more matching entries.
    bool Next();
    const FoundEntry& Entry() const { return entry_; }

private:
    bool Accept();
    struct State;
    std::unique_ptr<State> state_;
    FoundEntry entry_{};
    std::uint32_t mask_ = 0;
};

// The DOS filter on its own, shared by both backends.
inline bool PassesAttributeMask(std::uint32_t attributes, std::uint32_t mask) {
    constexpr std::uint32_t special = 0x02 | 0x04 | 0x10;
    return (attributes & special) == 0 || (attributes & special & mask) != 0;
}

// Windows wildcard match of one name, ignoring the case of ASCII letters. "*.*" and "*" match
// everything; '*' any run of characters, '?' exactly one; a trailing ".*" also matches a name
// without a dot ("readme.*" takes "readme") and a trailing "." only names without one ("*."
// takes "Makefile"). This is the host port's matcher; on Windows the system matches itself.
bool MatchesWildcard(const std::string& name, const std::string& pattern);

}  // namespace platform
