// What a build reads of its inputs: the facts of one input file from a single look at it, and
// a folder's whole tree walked with every look taken relative to the folder at hand, so that a
// title of 10^5 files costs one look and one open per file and no path is resolved twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

// Which file a name reaches, links followed: two names reach one file exactly when both
// identities are known and equal (the host's device and inode; on Windows the volume's serial
// number and the file's index).
struct FileIdentity {
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t node = 0;

    bool SameFileAs(const FileIdentity& other) const {
        return known && other.known && volume == other.volume && node == other.node;
    }
};

enum class InputKind {
    Missing,     // no entry of that name, or one that cannot be reached
    Folder,      // the name is a folder itself (not a link to one)
    FolderLink,  // a link that leads to a folder: no file to read (error is "Is a directory")
    File,        // a file that can be opened for reading, or a link that leads to one
    Unreadable,  // an entry that cannot be opened for reading; error says why
};

struct InputFacts {
    InputKind kind = InputKind::Missing;
    int error = 0;                 // the system's error code (SystemErrorText) for Unreadable
    std::uint64_t size = 0;
    bool timeKnown = false;        // false when the last-write time lies outside the DOS range
    std::uint32_t dosTime = 0;     // the last-write time as GetLastWriteTimeDos reports it
    FileIdentity identity;
    std::string openName;          // what OpenInput opens: the name as the system found the file
};

// The facts of the input file at path (a Windows path), as GetAttributes, OpenFile for reading,
// FileSize and GetLastWriteTimeDos would report them together: Missing where GetAttributes
// finds no entry, Folder for a folder, FolderLink for a link to one (which OpenFile refuses as
// it refuses a folder), Unreadable (with the reason OpenFile would leave) for a dangling link
// or a file the user may not read. On the host this is one
// stat of the name as spelled (ToHostPath's case resolution only when nothing has that name)
// and an access check; entries other than plain files and folders are opened, as OpenFile
// would.
InputFacts InspectInput(const std::string& path);

// Opens for reading the file that InspectInput or WalkTree found as File, without looking the
// name up again (no case resolution, no check for a folder: the facts said it is a file).
// kNoFile on failure, with the reason as LastSystemError.
FileHandle OpenInput(const InputFacts& facts);

// The last-write time of an open file, as GetLastWriteTimeDos reports it for its name; false
// when the system cannot say or the time lies outside the DOS range.
bool LastWriteTimeDosOf(FileHandle file, std::uint32_t& dosDateTime);

// The identity of the file at path (a Windows path), links followed; unknown when it does not
// exist or cannot be reached.
FileIdentity IdentityOf(const std::string& path);

// A folder's tree as WalkTree reports it: files with their facts, folders by name. Paths are
// relative to the folder walked, with '/' between their parts, in the order the system lists
// them (callers sort).
struct WalkedTree {
    struct File {
        std::string relative;
        InputFacts facts;
    };
    std::vector<File> files;
    // Every folder below: subfolders, which are walked, and links to folders, which are named
    // but never entered (a link could lead back up the tree or out of it).
    std::vector<std::string> folders;
};

// Walks every file below hostFolder, a folder named as the host names it (the tools' inputs
// are host paths; on Windows the two are one). A file is a plain file or a link leading to one;
// a dangling link and whatever is neither file nor folder are left out. Every subfolder is
// opened relative to its parent and every entry looked at relative to its folder. False, with
// the system's words for it in reason, when the folder or one below it cannot be read; the
// walk then stops.
bool WalkTree(const std::string& hostFolder, WalkedTree& tree, std::string& reason);

}  // namespace platform
