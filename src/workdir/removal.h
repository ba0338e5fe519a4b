// Removal of the run's working folder at the end of a run.
//
// The shell is asked first to delete the whole tree silently. Only when it reports failure is
// the tree taken apart by hand: a worker thread lists every file and sub-folder, then the
// calling thread deletes the files, removes the sub-folders deepest first and finally the
// folder itself. When anything stays, the marker file (workdir/naming.h) is left in the folder.
//
// Nothing here ever reaches outside the working folder: only a path that names a working
// folder is accepted, and a symbolic link, junction or other reparse point inside the tree is
// removed as the link itself (or left in place where the system cannot do that), never
// followed, listed through or handed to the shell.
#pragma once

#include <cstdint>
#include <string>

#include "base/string_lists.h"
#include "platform/shell.h"
#include "platform/thread.h"

// Filled by the worker of a manual removal and kept until the next one.
//
// cleanupFiles: the full path of every file of the tree (hidden and system files included, and
// links that do not carry the folder attribute).
// cleanupFolders: every sub-folder as a path relative to the removed folder, beginning with a
// backslash and with a to z upper-cased ("\DATA", "\DATA\PICS"), each after the folder that
// holds it. The names are case-insensitive on every system, the host port included, so the
// upper-cased names still reach the folders.
extern TUSStrings cleanupFiles;
extern TUSStrings cleanupFolders;

// Removes the working folder (normally given with a trailing backslash) with everything in it,
// and leaves the process's current folder at "c:\" whatever it was.
//
// True when the shell deleted the tree or every step of the manual removal succeeded. Refuses,
// removing nothing, whatever IsWorkFolderPath rejects, the system's temporary folder itself,
// and an entry of that name that is a link or a plain file.
bool RemoveWorkFolder(const char* folder);

// A working folder's path, without a trailing backslash: a drive, a backslash, then components
// that are neither empty nor made of dots and spaces alone, free of wildcards and of the other
// characters Windows refuses in names, the last one "qvbrun_" and decimal digits, in all fewer
// than 260 characters. Forward slashes are refused, so the components seen here are the ones
// the system sees.
bool IsWorkFolderPath(const std::string& folder);

// The manual removal of folder (no trailing backslash) on its own, as RemoveWorkFolder runs it
// after the shell failed: lists the tree on a worker thread (on the calling thread when no
// thread can be started), deletes the files, making read-only ones writable first, removes the
// sub-folders from the last listed to the first, then the folder. False when a file cannot be
// deleted, a sub-folder removal fails as access denied or not found, or the folder stays; the
// empty marker file is then created in the folder unless an entry of that name is there.
bool RemoveTreeManually(const std::string& folder);

// Asks the shell to delete path with its whole tree (silently: no window, no question, no error
// box; never into the recycle bin), after moving the current folder out of the way. True when
// the shell succeeded. A tree that holds a link is never handed to the shell, which would
// delete through it: the answer is then false without asking.
bool ShellDeleteTree(const char* path, bool silent);

// The request ShellDeleteTree gives the shell: the delete operation, path as the only source
// (at most 260 characters of it, zero-filled behind, so the list ends in two NULs) and the
// flags silent + no confirmation + no error UI (0x0214) when silent, otherwise none.
platform::ShellFileRequest MakeShellDeleteRequest(const char* path, bool silent);

// True when path is a link itself or a link lies anywhere in its tree. Folders reached only
// through a link are not looked into.
bool TreeHoldsLink(const std::string& path);

// Moves the process's current folder one level up. out (at least 260 characters, or null)
// receives the folder after the step. False, without moving, at a drive root, in a folder
// without a backslash, when the step would reach a bare drive such as "C:", or when the
// system refuses the new current folder.
bool MoveCurrentFolderUp(char* out);

// True when path lies strictly below folder: folder, compared without case, is a prefix of
// path followed there by a backslash, with at least one more character after it. A folder
// given with a trailing backslash ("c:\") is therefore never a strict ancestor.
bool IsStrictAncestor(const char* folder, const char* path);

// The first character of path when path is a bare drive ("C:" or "C:\"), otherwise 0.
char IsDriveRoot(const char* path);

// The worker of a manual removal: lists the tree of rootFolder into cleanupFiles and
// cleanupFolders. Made with an empty rootFolder; the creator sets it, starts the thread and
// waits for its end. Termination requests are never consulted.
class TReaderThread : public platform::Thread {
public:
    TReaderThread() = default;
    ~TReaderThread() override;

    // Empties both lists and fills them from rootFolder (given without a trailing backslash):
    // every file, then every sub-folder. Entries that lie behind a link are dropped, and a link
    // stands in exactly one list: in cleanupFolders when it carries the folder attribute
    // (removed like a folder), in cleanupFiles otherwise. Returns 1, the exit code.
    std::uint32_t CollectEntries();

    std::string rootFolder;

protected:
    std::uint32_t Body() override { return CollectEntries(); }
};

// out = the full paths of the files of folder (and of its sub-folders when recurse) that match
// one of patterns, hidden and system files included, each path once.
void ListFiles(const std::string& folder, const TUSStrings& patterns, bool recurse, TUSStrings& out);

// out = the sub-folders of folder (recursively when recurse), each as the part of its path
// behind folder, upper-cased (a to z only), once; in the lister's depth-first order, or in the
// lister's sorted order when sorted. Nothing for an empty folder path.
void ListSubfolders(const std::string& folder, TUSStrings& out, bool sorted, bool recurse);
