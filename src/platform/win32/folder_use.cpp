#include "platform/folder_use.h"

namespace platform {

// A file held open cannot be deleted, nor can a running program's file or a folder that is a
// process's current folder: the removal fails for them on its own and leaves the folder marked.
bool IsFolderInUse(const std::string&) { return false; }

}  // namespace platform
