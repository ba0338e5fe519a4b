#include "platform/output_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/host_entries.h"

namespace platform {

namespace {

// The names a folder may hold, as 64-bit hashes of their spellings with ASCII letters folded,
// in an open-addressing table: 8 to 16 bytes a name, since a title of 10^5 items may put all of
// them in one folder. Two names with one hash only make the later one ask the file system.
class NameHashes {
public:
    static std::uint64_t Of(std::string_view name) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(FoldAsciiLower(c));
            hash *= 1099511628211ull;
        }
        return hash == 0 ? 1 : hash;  // 0 marks a free slot
    }

    bool MayHold(std::uint64_t hash) const {
        if (slots_.empty()) return false;
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == hash) return true;
            if (slots_[at] == 0) return false;
        }
    }

    void Add(std::uint64_t hash) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        if (Place(slots_, hash)) ++count_;
    }

private:
    static bool Place(std::vector<std::uint64_t>& slots, std::uint64_t hash) {
        for (std::size_t at = hash & (slots.size() - 1);; at = (at + 1) & (slots.size() - 1)) {
            if (slots[at] == hash) return false;
            if (slots[at] == 0) {
                slots[at] = hash;
                return true;
            }
        }
    }
    void Grow() {
        std::vector<std::uint64_t> larger(slots_.empty() ? 16 : slots_.size() * 2, 0);
        for (const std::uint64_t hash : slots_)
            if (hash != 0) Place(larger, hash);
        slots_.swap(larger);
    }

    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

struct KnownFolder {
    std::string host;  // the host path, ending in '/'
    // False until the folder's entries have been read: a folder that this object made holds
    // nothing but what it made since, one that was there is read once.
    bool listed = false;
    NameHashes names;
};

bool ReadNames(KnownFolder& folder) {
    DirectoryStream listing(opendir(folder.host.c_str()));
    if (listing.Get() == nullptr) return false;
    while (const dirent* entry = readdir(listing.Get())) folder.names.Add(NameHashes::Of(entry->d_name));
    folder.listed = true;
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The host path of a name that the folder may hold in some case of its letters: the name as
// spelled when it is there so, else the first in byte order that equals it ignoring case (the
// host's lookup, paths.h), else the name as given.
std::string SpellingOnDisk(const std::string& hostFolder, std::string_view name) {
    std::string exact = hostFolder;
    exact.append(name);
    struct stat info;
    if (lstat(exact.c_str(), &info) == 0) return exact;
    // The port's kept listings were not told of what this object made: they go, and the
    // lookup reads the folder as it is now.
    ForgetFolderListings();
    const std::string found = FindNameIgnoringCase(hostFolder, std::string(name));
    return found.empty() ? exact : hostFolder + found;
}

}  // namespace

struct OutputFolder::State {
    std::string root;
    bool started = false;
    // By the path below the root with ASCII letters folded and '\' between components; "" is
    // the root itself.
    std::unordered_map<std::string, KnownFolder> folders;
    // The paths below the root, in that form, that something else makes, and their folders.
    NameHashes elsewhere;
};

namespace {

// Splits the part of path below root into its components; false for a path not below it, or
// with a component that the host's lookup takes apart from others.
bool ComponentsBelow(const std::string& root, const std::string& path, std::vector<std::string_view>& components) {
    components.clear();
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    const std::string_view below = std::string_view(path).substr(root.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i <= below.size(); ++i) {
        if (i < below.size() && !IsSeparator(below[i])) continue;
        const std::string_view component = below.substr(start, i - start);
        if (component.empty() || component == "." || component == "..") return false;
        components.push_back(component);
        start = i + 1;
    }
    return true;
}

void AppendFolded(std::string& key, std::string_view component) {
    key += '\\';
    for (const char c : component) key += FoldAsciiLower(c);
}

}  // namespace

void OutputFolder::NoteMadeElsewhere(const std::string& path) {
    std::vector<std::string_view> components;
    if (!ComponentsBelow(state_->root, path, components)) return;
    std::string key;
    for (const std::string_view component : components) {
        AppendFolded(key, component);
        state_->elsewhere.Add(NameHashes::Of(key));
    }
}

OutputFolder::OutputFolder(const std::string& root) : state_(std::make_unique<State>()) { state_->root = root; }

OutputFolder::OutputFolder(OutputFolder&&) noexcept = default;

OutputFolder::~OutputFolder() {
    // The port's kept listings were not told of the files made here, which bypass them: they
    // are read again when next asked, whatever the clock steps of the folders' times.
    if (state_ != nullptr && state_->started) ForgetFolderListings();
}

NewFileResult OutputFolder::PlacePath(const std::string& path, std::string& place) {
    place.clear();
    State& state = *state_;
    std::vector<std::string_view> components;
    if (!ComponentsBelow(state.root, path, components)) return NewFileResult::Unknown;
    if (!state.started) {
        state.started = true;
        std::string host = ToHostPath(state.root);
        if (host.empty() || host.back() != '/') host += '/';
        state.folders[std::string()].host = host;
    }

    KnownFolder* folder = &state.folders[std::string()];
    std::string key;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string_view component = components[i];
        AppendFolded(key, component);
        const auto known = state.folders.find(key);
        if (known != state.folders.end()) {
            folder = &known->second;
            continue;
        }
        if (!folder->listed && !ReadNames(*folder)) return NewFileResult::Unknown;
        const std::uint64_t hash = NameHashes::Of(component);
        KnownFolder next;
        if (folder->names.MayHold(hash) || state.elsewhere.MayHold(NameHashes::Of(key))) {
            // There in some spelling, perhaps: the host's lookup finds which, as for any path.
            const std::string host = SpellingOnDisk(folder->host, component);
            struct stat info;
            if (lstat(host.c_str(), &info) != 0) {
                if (mkdir(host.c_str(), 0777) != 0) return NewFileResult::NoFolder;
                next.listed = true;
            }
            next.host = host + '/';
        } else {
            next.host = folder->host;
            next.host.append(component);
            if (mkdir(next.host.c_str(), 0777) == 0) {
                next.listed = true;
            } else if (errno != EEXIST) {
                return NewFileResult::NoFolder;
            }
            next.host += '/';
            folder->names.Add(hash);
        }
        folder = &state.folders.emplace(key, std::move(next)).first->second;
    }

    if (!folder->listed && !ReadNames(*folder)) return NewFileResult::Unknown;
    const std::string_view name = components.back();
    const std::uint64_t hash = NameHashes::Of(name);
    // A name met before in some spelling is opened in the spelling on disk, which O_EXCL then
    // finds there; any other is new to the folder.
    std::string host;
    AppendFolded(key, name);
    if (folder->names.MayHold(hash) || state.elsewhere.MayHold(NameHashes::Of(key))) {
        host = SpellingOnDisk(folder->host, name);
    } else {
        host = folder->host;
        host.append(name);
    }
    // Made now or there already, or not made at all (a later item of the name then only asks
    // the file system, as for any name met before).
    folder->names.Add(hash);
    place = std::move(host);
    return NewFileResult::Created;
}

NewFileResult OutputFolder::MakeAt(const std::string& place, FileHandle& file) {
    file = kNoFile;
    int fd;
    do {
        // O_EXCL refuses any existing name, a folder or a dangling link included.
        fd = open(place.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return NewFileResult::Failed;
    if (fd < 0) return NewFileResult::Exists;
    file = fd;
    return NewFileResult::Created;
}

}  // namespace platform
