#include "platform/output_folder.h"

#include <windows.h>

#include <unordered_set>

#undef CreateFile

namespace platform {

struct OutputFolder::State {
    std::string root;
    // Folders of the paths asked for that exist now: made here, or found there. Kept by their
    // spelling; another spelling of one of them costs one CreateDirectoryA that finds it.
    std::unordered_set<std::string> folders;
};

OutputFolder::OutputFolder(const std::string& root) : state_(std::make_unique<State>()) { state_->root = root; }

OutputFolder::OutputFolder(OutputFolder&&) noexcept = default;

OutputFolder::~OutputFolder() = default;

// Windows finds every name itself, whoever made it.
void OutputFolder::NoteMadeElsewhere(const std::string&) {}

NewFileResult OutputFolder::PlacePath(const std::string& path, std::string& place) {
    place.clear();
    State& state = *state_;
    if (state.root.empty() || path.size() <= state.root.size() || path.compare(0, state.root.size(), state.root) != 0)
        return NewFileResult::Unknown;
    // The folders as CreateFoldersOfPath makes them: each prefix that ends before a backslash
    // at position 3 or later, shortest first.
    for (std::size_t i = 3; i < path.size(); ++i) {
        if (path[i] != '\\') continue;
        std::string prefix = path.substr(0, i);
        if (state.folders.count(prefix) != 0) continue;
        if (i < state.root.size() && GetFileAttributesA(prefix.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // The root and the folders above it are the caller's: only asked for, once.
        } else if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return NewFileResult::NoFolder;
        }
        state.folders.insert(std::move(prefix));
    }
    place = path;
    return NewFileResult::Created;
}

NewFileResult OutputFolder::MakeAt(const std::string& place, FileHandle& file) {
    const std::string& path = place;
    file = OpenFile(path, OpenMode::CreateNew);
    if (file != kNoFile) return NewFileResult::Created;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NewFileResult::Exists;
    // A folder of that name refuses CREATE_NEW with "access denied": it is there all the same.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return NewFileResult::Exists;
    SetLastError(error);
    return NewFileResult::Failed;
}

}  // namespace platform
