// Whether a running program still uses a folder.
#pragma once

#include <string>

namespace platform {

// True when a process of this user runs with its current folder, its program file or an open
// file at folder or below it.
//
// Windows refuses to delete a file that is held open, so a removal there leaves a folder in use
// behind by itself, and this answers false. The host port deletes the names of open files and
// running programs without a word, so it looks: through /proc, at each process's current
// folder, program and open files. Processes of other users cannot be looked at; they cannot use
// a working folder, which only its user may enter.
bool IsFolderInUse(const std::string& folder);

}  // namespace platform
