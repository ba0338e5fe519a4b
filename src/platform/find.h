// Folder listing with the attribute filter of the classic DOS find-first call.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FoundEntry {
    std::string name;           // bare name, "." and ".." included where the system reports them
    std::uint32_t attributes;   // Windows attribute bits (files.h)
    std::uint64_t size;         // bytes; 0 for folders
};

// Lists the entries of one folder that match a wildcard pattern ("*.*", "*.dat", "a?c"), with
// Windows' matching rules: case-insensitive, "*.*" matches every name, also one without a dot.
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

    // pattern: folder + "\" + wildcard. False when the folder cannot be listed or nothing
    // matches.
    bool First(const std::string& pattern, std::uint32_t attributeMask);
    // False when there are no more matching entries.
    bool Next();
    const FoundEntry& Entry() const { return entry_; }

private:
    bool Accept();
    struct State;
    State* state_;
    FoundEntry entry_{};
    std::uint32_t mask_ = 0;
};

// The DOS filter on its own, shared by both backends.
inline bool PassesAttributeMask(std::uint32_t attributes, std::uint32_t mask) {
    constexpr std::uint32_t special = 0x02 | 0x04 | 0x10;
    return (attributes & special) == 0 || (attributes & special & mask) != 0;
}

// Windows wildcard match of one name, case-insensitive. "*.*" and "*" match everything.
bool MatchesWildcard(const std::string& name, const std::string& pattern);

}  // namespace platform
