#include "link_scratch.h"

#include <filesystem>

#include "platform/paths.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace qvbtest {

struct LinkScratch::State {
    ScratchFolder scratch;
    std::string systemRoot;
};

LinkScratch::LinkScratch() : state_(std::make_unique<State>()) {
    state_->systemRoot = state_->scratch.System();
    state_->systemRoot.pop_back();
}

LinkScratch::~LinkScratch() = default;

std::string LinkScratch::System(const std::string& relative) const { return state_->systemRoot + "\\" + relative; }

void LinkScratch::Make(const std::string& relative, const std::string& bytes) {
    WriteHostFile(fs::path(platform::ToHostPath(System(relative))), bytes);
}

void LinkScratch::MakeFolder(const std::string& relative) {
    fs::create_directories(fs::path(platform::ToHostPath(System(relative))));
}

bool LinkScratch::Link(const std::string& target, const std::string& relative) {
    std::error_code ec;
    const fs::path from = state_->scratch.Host(target);
    if (fs::is_directory(from))
        fs::create_directory_symlink(from, state_->scratch.Host(relative), ec);
    else
        fs::create_symlink(from, state_->scratch.Host(relative), ec);
    return !ec;
}

}  // namespace qvbtest
