#include "platform/paths.h"

#include <sys/stat.h>

#include "platform/posix/folder_listings.h"
#include "platform/posix/host_entries.h"

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EntryExists(const std::string& hostPath) {
    struct stat info;
    return lstat(hostPath.c_str(), &info) == 0;
}

}  // namespace

std::string SpelledHostPath(const std::string& systemPath) {
    std::string path = systemPath;
    // "X:" with any drive letter: every drive is the host's one tree. "C:" alone is the
    // current folder of that drive, which on the host is simply the current folder.
    if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
        path.erase(0, 2);
        if (path.empty()) return ".";
    }
    for (char& c : path)
        if (IsSeparator(c)) c = '/';
    return path;
}

std::string ToHostPath(const std::string& systemPath) {
    const std::string path = SpelledHostPath(systemPath);
    if (path == ".") return path;

    // Most paths name what is there as spelled: one lstat answers for all of the path.
    if (EntryExists(path)) return path;

    // Walk the components; the first one that does not exist as spelled is looked up in its
    // folder ignoring case. Past a component that exists in no spelling nothing below can
    // exist either, so the rest is left as given (it may be a name about to be created).
    std::string resolved;
    std::size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        resolved = "/";
        i = 1;
    }
    bool searching = true;
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(i, end - i);
        const std::string folder = resolved;
        std::string name = component;
        if (searching && !component.empty() && component != "." && component != "..") {
            if (!EntryExists(folder + component)) {
                const std::string found = FindNameIgnoringCase(folder, component);
                if (found.empty())
                    searching = false;
                else
                    name = found;
            }
        }
        resolved += name;
        if (end < path.size()) resolved += '/';
        i = end + 1;
    }
    return resolved;
}

std::string FromHostPath(const std::string& hostPath) {
    std::string path = hostPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    if (!path.empty() && path[0] == '\\') path = "Z:" + path;
    return path;
}

}  // namespace platform
