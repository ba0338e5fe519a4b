// The folder lister: collects the entries of a folder tree that match a set of name patterns.
//
// The clean-up uses it to enumerate a working folder whose silent removal failed, once for
// the files and once for the folders, and then deletes what it found.
#pragma once

#include <cstdint>
#include <string>

#include "base/string_lists.h"

// The lister's record, owned by its caller; the totals stay in it after a listing.
struct TDirList {
    TStringContainer* patterns;  // name patterns matched in every folder, e.g. "*.*"
    TStringContainer* results;   // receives the full paths found when no callback is given
    std::int32_t unused[2];      // not used; the first is cleared when a listing starts
    long double totalSize;       // sum of the sizes of the entries found
    std::int32_t foundCount;     // number of entries found
    bool recurse;                // descend into sub-folders
};

// Called for each entry found instead of adding it to the results. Returning false ends the
// listing of the current folder (its remaining patterns and its sub-folders); the folder that
// contains it goes on with its own work.
using SearchCallback = bool (*)(void* context, const std::string& path);

// Lists the entries of folder (and of its sub-folders, depth first, when list.recurse is set)
// that match list.patterns, resetting the totals first.
//
// A files listing (foldersOnly false) sees every file, hidden and system ones included, and
// hidden or system folders as well, which are listed like files; plain folders are not listed.
// A folders listing sees only folders, hidden ones included. An entry whose path ends in "."
// + one of the extensions of exclusions (compared without case) is left out, and so are "."
// and "..". A folder that cannot be listed counts as empty. Folders reached through a link or
// junction are listed as entries but never descended into, so a listing stays inside the tree
// it was given.
void SearchFolder(TDirList& list, const char* folder, bool foldersOnly, void* context,
                  SearchCallback callback, const TUSStrings* exclusions);
