#include "platform/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/paths.h"
#include "platform/posix/host_entries.h"

namespace platform {

struct FolderFind::State {
    std::string hostFolder;  // with a trailing slash, or empty for the current folder
    std::string wildcard;
    std::vector<std::string> names;
    std::size_t next = 0;
};

namespace {

// Windows lists a folder in the order of its names, case folded; readdir's order is that of
// the file system's hash, different from run to run of a test. Sorting gives one order on
// every host.
bool BeforeInListing(const std::string& a, const std::string& b) {
    const int folded = CompareIgnoringAsciiCase(a, b);
    if (folded != 0) return folded < 0;
    return a < b;
}

}  // namespace

FolderFind::FolderFind() : state_(std::make_unique<State>()) {}

FolderFind::~FolderFind() = default;

bool FolderFind::First(const std::string& pattern, std::uint32_t attributeMask) {
    *state_ = State{};
    mask_ = attributeMask;
    const std::size_t separator = pattern.find_last_of("\\/");
    std::string folder;
    if (separator != std::string::npos) {
        folder = pattern.substr(0, separator + 1);
        state_->wildcard = pattern.substr(separator + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        state_->wildcard = pattern.substr(2);  // "C:*.*": the current folder of that drive
    } else {
        state_->wildcard = pattern;
    }
    if (state_->wildcard.empty()) return false;
    if (!folder.empty()) {
        state_->hostFolder = ToHostPath(folder);
        if (state_->hostFolder.empty() || state_->hostFolder.back() != '/') state_->hostFolder += '/';
    }

    {
        DirectoryStream listing(opendir(state_->hostFolder.empty() ? "." : state_->hostFolder.c_str()));
        if (listing.Get() == nullptr) return false;
        while (const dirent* entry = readdir(listing.Get())) {
            if (MatchesWildcard(entry->d_name, state_->wildcard)) state_->names.emplace_back(entry->d_name);
        }
    }
    std::sort(state_->names.begin(), state_->names.end(), BeforeInListing);
    return Next();
}

bool FolderFind::Next() {
    while (state_->next < state_->names.size()) {
        const std::string& name = state_->names[state_->next++];
        struct stat info;
        // An entry removed since the listing was read is not reported.
        if (lstat((state_->hostFolder + name).c_str(), &info) != 0) continue;
        entry_.name = name;
        entry_.attributes = AttributesOf(info, name);
        entry_.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
        entry_.ownAttributes = true;
        if (Accept()) return true;
    }
    return false;
}

}  // namespace platform
