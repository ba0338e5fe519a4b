#include "platform/posix/folder_listings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/host_entries.h"

namespace platform {

namespace {

// More folders than this and the oldest listings are dropped, so that a walk over a large
// tree does not keep all of it in memory.
constexpr std::size_t kMaxListings = 64;

std::string Folded(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = FoldAsciiLower(c);
    return key;
}

struct Listing {
    timespec changed{};
    // Names by their folded form; the spellings of one form in byte order.
    std::unordered_map<std::string, std::vector<std::string>> names;
    unsigned long long lastUse = 0;
};

using FolderKey = std::pair<dev_t, ino_t>;

struct Listings {
    std::mutex mutex;
    std::map<FolderKey, Listing> folders;
    unsigned long long uses = 0;
};

Listings& Kept() {
    static Listings listings;
    return listings;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void AddName(Listing& listing, const std::string& name) {
    std::vector<std::string>& spellings = listing.names[Folded(name)];
    const auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
    if (at == spellings.end() || *at != name) spellings.insert(at, name);
}

void RemoveName(Listing& listing, const std::string& name) {
    const auto found = listing.names.find(Folded(name));
    if (found == listing.names.end()) return;
    std::vector<std::string>& spellings = found->second;
    spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
    if (spellings.empty()) listing.names.erase(found);
}

bool ReadListing(const std::string& hostFolder, Listing& listing) {
    // Closed on every way out, also when a name cannot be added for want of memory.
    DirectoryStream folder(opendir(hostFolder.empty() ? "." : hostFolder.c_str()));
    if (folder.Get() == nullptr) return false;
    while (const dirent* entry = readdir(folder.Get())) AddName(listing, entry->d_name);
    return true;
}

void MakeRoom(Listings& kept) {
    while (kept.folders.size() >= kMaxListings) {
        auto oldest = kept.folders.begin();
        for (auto it = kept.folders.begin(); it != kept.folders.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        kept.folders.erase(oldest);
    }
}

// The folder part of a host path ("" or ending in '/') and its last component.
std::pair<std::string, std::string> Split(std::string hostPath) {
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return {std::string(), hostPath};
    return {hostPath.substr(0, slash + 1), hostPath.substr(slash + 1)};
}

template <typename Change>
void UpdateListing(const std::string& hostPath, Change change) {
    const auto [folder, name] = Split(hostPath);
    if (name.empty() || name == "." || name == "..") return;
    struct stat info;
    if (stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return;
    Listings& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    const auto found = kept.folders.find({info.st_dev, info.st_ino});
    if (found == kept.folders.end()) return;
    try {
        change(found->second, name);
        found->second.changed = info.st_mtim;
    } catch (const std::bad_alloc&) {
        kept.folders.erase(found);
    }
}

}  // namespace

std::string FindNameIgnoringCase(const std::string& hostFolder, const std::string& component) {
    struct stat info;
    if (stat(hostFolder.empty() ? "." : hostFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::string();
    const FolderKey key{info.st_dev, info.st_ino};
    Listings& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    try {
        auto found = kept.folders.find(key);
        if (found == kept.folders.end() || !SameTime(found->second.changed, info.st_mtim)) {
            Listing fresh;
            fresh.changed = info.st_mtim;
            if (!ReadListing(hostFolder, fresh)) return std::string();
            if (found == kept.folders.end()) {
                MakeRoom(kept);
                found = kept.folders.emplace(key, std::move(fresh)).first;
            } else {
                found->second = std::move(fresh);
            }
        }
        found->second.lastUse = ++kept.uses;
        const auto spellings = found->second.names.find(Folded(component));
        if (spellings == found->second.names.end() || spellings->second.empty()) return std::string();
        return spellings->second.front();
    } catch (const std::bad_alloc&) {
        kept.folders.clear();
        return std::string();
    }
}

void NoteEntryCreated(const std::string& hostPath) { UpdateListing(hostPath, AddName); }

void NoteEntryRemoved(const std::string& hostPath) { UpdateListing(hostPath, RemoveName); }

void ForgetFolderListings() {
    Listings& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.folders.clear();
}

}  // namespace platform
