#include "link_scratch.h"

#include <process.h>  // _spawnl: starts the host's programs under Wine

#include <algorithm>
#include <filesystem>
#include <random>

#include "eventually.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace qvbtest {

namespace {

bool Exists(const std::string& systemPath) { return platform::GetAttributes(systemPath) != platform::kNoAttributes; }

std::string ToUnix(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

struct LinkScratch::State {
    std::string unixRoot;
    std::string systemRoot;
};

LinkScratch::LinkScratch() : state_(std::make_unique<State>()) {
    std::random_device entropy;
    const std::string name = "qvblinks_" + std::to_string(entropy() % 100000000);
    state_->unixRoot = std::string(QVB_HOST_TEMP) + "/" + name;
    state_->systemRoot = "Z:" + std::string(QVB_HOST_TEMP) + "/" + name;
    std::replace(state_->systemRoot.begin(), state_->systemRoot.end(), '/', '\\');
    std::error_code ec;
    fs::create_directory(state_->systemRoot, ec);
}

LinkScratch::~LinkScratch() {
    const std::string root = state_->systemRoot;
    if (_spawnl(_P_NOWAIT, QVB_HOST_RM, "rm", "-rf", state_->unixRoot.c_str(), nullptr) != -1)
        Eventually([&root] { return !Exists(root); });
}

std::string LinkScratch::System(const std::string& relative) const { return state_->systemRoot + "\\" + relative; }

void LinkScratch::Make(const std::string& relative, const std::string& bytes) {
    WriteHostFile(fs::path(System(relative)), bytes);
}

void LinkScratch::MakeFolder(const std::string& relative) { fs::create_directories(fs::path(System(relative))); }

bool LinkScratch::Link(const std::string& target, const std::string& relative) {
    const std::string from = state_->unixRoot + "/" + ToUnix(target);
    const std::string to = state_->unixRoot + "/" + ToUnix(relative);
    // The host's programs start, but Wine cannot wait for them: the link is awaited instead.
    // (Wine shows a link to a file as a plain file, so its mere presence is what counts.)
    if (_spawnl(_P_NOWAIT, QVB_HOST_LN, "ln", "-s", from.c_str(), to.c_str(), nullptr) == -1) return false;
    const std::string link = System(relative);
    return Eventually([&link] { return Exists(link); });
}

}  // namespace qvbtest
