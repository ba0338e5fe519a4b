#include "file_hold.h"

#include <cstdlib>

namespace qvbtest {

struct FileHold::State {
    std::filesystem::path hostPath;
    bool held = false;
    std::string why;
};

FileHold::FileHold(const ScratchFolder&, const std::string&, const std::filesystem::path& hostPath)
    : state_(std::make_unique<State>()) {
    state_->hostPath = hostPath;
    const std::string command = "chattr +i '" + hostPath.string() + "' 2>/dev/null";
    state_->held = std::system(command.c_str()) == 0;
    if (!state_->held)
        state_->why = "nothing stops root from deleting a file here: chattr +i is unavailable (no e2fsprogs, "
                      "no CAP_LINUX_IMMUTABLE, or a file system without the immutable flag)";
}

FileHold::~FileHold() { Release(); }

bool FileHold::Held() const { return state_->held; }

const std::string& FileHold::Why() const { return state_->why; }

void FileHold::Release() {
    if (!state_->held) return;
    const std::string command = "chattr -i '" + state_->hostPath.string() + "' 2>/dev/null";
    std::system(command.c_str());
    state_->held = false;
}

}  // namespace qvbtest
