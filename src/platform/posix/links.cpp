#include "platform/links.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/posix/folder_listings.h"

namespace platform {

bool RemoveLinkEntry(const std::string& path) {
    std::string host = ToHostPath(path);
    // With a trailing slash the path would name what the link points to.
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    struct stat status {};
    if (host.empty() || lstat(host.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    // unlink never follows the last component: the link goes, its target stays.
    if (unlink(host.c_str()) != 0) return false;
    NoteEntryRemoved(host);
    return true;
}

bool IsReachedThroughLink(const std::string& path) {
    std::string host = ToHostPath(path);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    struct stat status {};
    return host.empty() || lstat(host.c_str(), &status) != 0 || S_ISLNK(status.st_mode);
}

}  // namespace platform
