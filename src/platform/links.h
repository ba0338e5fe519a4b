// Symbolic links, junctions and other reparse points met inside a folder tree.
#pragma once

#include <string>

namespace platform {

// Removes the link at path itself, never what it points to.
//
// False, and nothing removed, when path is not such a link or when the system offers no way to
// reach the link rather than its target. Wine is such a system: it maps host symbolic links
// onto reparse points for listings and attributes, but every open, delete or folder removal
// through the path acts on the target (DeleteFileA deletes the target file, RemoveDirectoryA
// removes an empty target folder). The Windows backend therefore deletes only through a handle
// that the system confirms to be the reparse point itself.
bool RemoveLinkEntry(const std::string& path);

// True when the entry path names is itself a link, so that opening it would reach another
// entry. (Links among the folders above it do not count.) Also true when the entry cannot be examined, since nothing then shows
// that it is safe to act on through its path.
//
// The attributes cannot always tell: Wine reports a host symbolic link to a file as a plain
// file, and deleting it deletes the file it points to. The Windows backend therefore compares
// where a handle to the entry really leads with where a handle to its folder leads; the POSIX
// backend asks lstat.
bool IsReachedThroughLink(const std::string& path);

}  // namespace platform
