#include "file_hold.h"

#include <cstdlib>
#include <thread>

#include "eventually.h"
#include "platform/files.h"

namespace qvbtest {

struct FileHold::State {
    std::string ready;
    std::string release;
    std::thread holder;
    bool held = false;
    std::string why;
};

FileHold::FileHold(const ScratchFolder& scratch, const std::string& systemPath, const std::filesystem::path&)
    : state_(std::make_unique<State>()) {
    state_->ready = scratch.System("holder.ready");
    state_->release = scratch.System("holder.release");
    // cmd.exe strips the outermost pair of quotes, so the whole line gets one more pair.
    const std::string command = "\"\"" + std::string(QVB_FILE_HOLDER) + "\" \"" + systemPath + "\" \"" +
                                state_->ready + "\" \"" + state_->release + "\"\"";
    state_->holder = std::thread([command] { std::system(command.c_str()); });
    const std::string ready = state_->ready;
    state_->held = Eventually([&ready] { return platform::GetAttributes(ready) != platform::kNoAttributes; });
    if (!state_->held) state_->why = "the file holder never reported that it holds the file";
}

FileHold::~FileHold() { Release(); }

bool FileHold::Held() const { return state_->held; }

const std::string& FileHold::Why() const { return state_->why; }

void FileHold::Release() {
    if (!state_->holder.joinable()) return;
    {
        platform::File release(state_->release, platform::OpenMode::CreateAlways);
    }
    state_->holder.join();  // returns once the helper has closed the file and ended
}

}  // namespace qvbtest
