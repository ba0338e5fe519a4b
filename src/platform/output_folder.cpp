#include "platform/output_folder.h"

namespace platform {

// The one-step form is the same on every system: each backend places the name and makes the file.
NewFileResult OutputFolder::CreateNewFile(const std::string& path, FileHandle& file) {
    file = kNoFile;
    std::string place;
    const NewFileResult placed = PlacePath(path, place);
    if (placed != NewFileResult::Created) return placed;
    return MakeAt(place, file);
}

}  // namespace platform
