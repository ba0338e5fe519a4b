// Whether a running program still uses a folder, and the lock a launcher holds on its own.
#pragma once

#include <string>

namespace platform {

// True when a process runs with its current folder, its program file or an open file at
// folder or below it.
//
// Windows: every file and folder of the tree is opened for a moment without sharing anything
// (and without reading or changing a byte); one that the system refuses for a sharing
// violation is held (an open file, a running program's image, a process's current folder).
// The host port deletes the names of open files and running programs without a word, so it
// looks: through /proc, at each process of this user, its current folder, program and open
// files. Processes of other users cannot be looked at; they cannot use a working folder, which
// only its user may enter. Where nothing can be told, the folder counts as used.
bool IsFolderInUse(const std::string& folder);

// The lock a launcher holds on its working folder for as long as it lives, through a file in
// the folder. The system releases it when the process ends in any way (killed, crashed, power
// gone at the next boot), which is how a later start tells a dead run's folder from a live one.
//
// Windows: the file is kept open without FILE_SHARE_DELETE, so nobody can delete it or open it
// without sharing while it is held; the handle is not inherited. Host: an exclusive flock on
// the file, on a descriptor closed at exec, so the programs the launcher starts do not keep it.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { Release(); }

    // Takes the lock on the file at path: with create, on a new file made here (an entry of
    // that name, a link too, makes it fail); without, on an existing plain file, never through
    // a link. False, holding nothing, when that cannot be done or someone else holds the lock.
    bool Take(const std::string& path, bool create);
    void Release();
    bool IsHeld() const { return handle_ != -1; }
    const std::string& Path() const { return path_; }

private:
    long long handle_ = -1;
    std::string path_;
};

}  // namespace platform
