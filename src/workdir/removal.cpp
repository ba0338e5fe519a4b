#include "workdir/removal.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/dir_list.h"
#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/links.h"
#include "platform/system.h"
#include "workdir/naming.h"
#include "workdir/run_lock.h"

TUSStrings cleanupFiles(/*room=*/11, /*growBy=*/10, /*allowDuplicates=*/false);
TUSStrings cleanupFolders(/*room=*/11, /*growBy=*/10, /*allowDuplicates=*/false);

namespace {

constexpr std::uint32_t kSeeEverything = platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory;

// Only a to z change: the names must come out the same whatever the user's code page is.
void UpperAscii(std::string& text) {
    for (char& c : text) c = FoldAsciiUpper(c);
}

void StripTrailingBackslashes(std::string& path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
}

void CopyOut(char* out, const std::string& text) {
    if (out == nullptr) return;
    const std::size_t length = text.size() < kMaxPath ? text.size() : kMaxPath - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

bool IsLink(std::uint32_t attributes) {
    return attributes != platform::kNoAttributes && (attributes & platform::kAttrReparsePoint) != 0;
}

bool IsRealFolder(std::uint32_t attributes) {
    return attributes != platform::kNoAttributes && (attributes & platform::kAttrDirectory) != 0 &&
           (attributes & platform::kAttrReparsePoint) == 0;
}

// True when one of the folders between root and path (both exclusive) is a link or no longer a
// folder at all: path then names something outside the tree, or nothing we listed.
bool LiesBehindLink(const std::string& root, const std::string& path) {
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '\\')
        return true;
    for (std::size_t i = root.size() + 1; i < path.size(); ++i) {
        if (path[i] != '\\') continue;
        if (!IsRealFolder(platform::GetAttributes(path.substr(0, i)))) return true;
    }
    return false;
}

bool IsDotEntry(const std::string& rel) {
    auto endsWith = [&rel](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return rel.size() >= n && rel.compare(rel.size() - n, n, tail) == 0;
    };
    return rel == ".." || rel == "." || endsWith("\\..") || endsWith("\\.");
}

void DeleteListedFile(const std::string& path, bool& ok) {
    const std::uint32_t attributes = platform::GetAttributes(path);
    // Deleting a link by its path can delete its target (Wine does), so a link goes only as
    // the link itself, or stays.
    if (IsLink(attributes) || platform::IsReachedThroughLink(path)) {
        if (!platform::RemoveLinkEntry(path)) ok = false;
        return;
    }
    if (attributes != platform::kNoAttributes && (attributes & platform::kAttrReadOnly) != 0)
        platform::SetReadOnly(path, false);  // the deletion below tells whether it helped
    if (!platform::DeleteFile(path)) ok = false;
}

void RemoveListedFolder(const std::string& path, bool& ok) {
    if (IsLink(platform::GetAttributes(path))) {
        if (!platform::RemoveLinkEntry(path)) ok = false;
        return;
    }
    if (platform::RemoveFolder(path)) return;
    // A folder that is not empty, in use or gone counts; any other failure shows anyway when
    // the folder itself cannot be removed at the end.
    const int error = platform::ErrorNumberOf(platform::LastSystemError());
    if (error == EACCES || error == ENOENT) ok = false;
}

}  // namespace

char IsDriveRoot(const char* path) {
    return path != nullptr && IsDriveRootOnly(path) ? path[0] : 0;
}

bool IsStrictAncestor(const char* folder, const char* path) {
    if (folder == nullptr || path == nullptr) return false;
    const std::size_t folderLength = std::strlen(folder);
    const std::size_t pathLength = std::strlen(path);
    if (folderLength + 1 >= pathLength) return false;
    return EqualsIgnoringAsciiCase(std::string_view(folder, folderLength), std::string_view(path, folderLength)) &&
           path[folderLength] == '\\';
}

bool MoveCurrentFolderUp(char* out) {
    std::string current = platform::GetCurrentFolder();
    if (current.size() >= kMaxPath) current.resize(kMaxPath - 1);
    if (IsDriveRoot(current.c_str())) return false;
    const std::size_t cut = current.rfind('\\');
    if (cut == std::string::npos) {
        CopyOut(out, current);
        return false;
    }
    current.erase(cut);
    CopyOut(out, current);
    if (IsDriveRoot(current.c_str())) return false;
    // A step the system refuses is no step: reporting it as one would let a caller that climbs
    // until it reaches a folder climb forever.
    return platform::SetCurrentFolder(current);
}

platform::ShellFileRequest MakeShellDeleteRequest(const char* path, bool silent) {
    platform::ShellFileRequest request;  // zero-filled: the source list ends in two NULs
    request.operation = platform::kShellDelete;
    if (path != nullptr) {
        const std::size_t length = std::strlen(path);
        std::memcpy(request.source, path, length < kMaxPath ? length : kMaxPath);
    }
    request.flags = silent ? platform::kShellSilent | platform::kShellNoConfirmation | platform::kShellNoErrorUi : 0;
    return request;
}

bool TreeHoldsLink(const std::string& path) {
    std::string folder = path;
    StripTrailingBackslashes(folder);
    const std::uint32_t attributes = platform::GetAttributes(folder);
    if (IsLink(attributes)) return true;
    // A link to a file may look like a plain file (Wine shows it so); only a look at where it
    // leads tells.
    if (attributes != platform::kNoAttributes && (attributes & platform::kAttrDirectory) == 0)
        return platform::IsReachedThroughLink(folder);
    if (!IsRealFolder(attributes)) return false;

    platform::FolderFind find;
    if (!find.First(folder + "\\*.*", kSeeEverything)) return false;
    do {
        const platform::FoundEntry& entry = find.Entry();
        const std::string& name = entry.name;
        if (name == "." || name == "..") continue;
        const std::string child = folder + "\\" + name;
        // Where the listing gives the entry's own attributes (the host's), they answer for a
        // file at once: a link shows as one, and a plain file holds nothing. Only a folder is
        // looked into.
        if (entry.ownAttributes) {
            if (IsLink(entry.attributes)) return true;
            if ((entry.attributes & platform::kAttrDirectory) == 0) continue;
        }
        // The listing's attributes may describe what a link points to; the entry's own
        // attributes, which never follow a link, decide. An entry listed but without any
        // (Wine lists a dangling link so) cannot be vouched for.
        if (platform::GetAttributes(child) == platform::kNoAttributes || TreeHoldsLink(child)) return true;
    } while (find.Next());
    return false;
}

bool ShellDeleteTree(const char* path, bool silent) {
    if (path == nullptr) return false;
    if (TreeHoldsLink(path)) return false;
    const platform::ShellFileRequest request = MakeShellDeleteRequest(path, silent);

    // The current folder of a process is in use and cannot be removed: move it above the tree.
    char current[kMaxPath];
    CopyOut(current, platform::GetCurrentFolder());
    while (!IsStrictAncestor(current, path)) {
        if (!MoveCurrentFolderUp(current)) break;
    }
    return platform::RunShellFileOperation(request) == 0;
}

TReaderThread::~TReaderThread() {
    // The body works on rootFolder; it must have ended before rootFolder goes.
    Wait();
}

std::uint32_t TReaderThread::CollectEntries() {
    cleanupFiles.Clear();
    cleanupFolders.Clear();
    TUSStrings patterns;
    patterns.Add("*.*");
    ListFiles(rootFolder, patterns, /*recurse=*/true, cleanupFiles);
    ListSubfolders(rootFolder, cleanupFolders, /*sorted=*/false, /*recurse=*/true);

    // The lister does not descend into links, but what it reports is only as good as the
    // listing's attributes. Each entry is checked against the entries' own attributes, which
    // never follow a link, so that nothing behind a link is ever deleted.
    for (int i = cleanupFiles.Count() - 1; i >= 0; --i) {
        const std::string& path = cleanupFiles.At(i);
        const std::uint32_t attributes = platform::GetAttributes(path);
        if (LiesBehindLink(rootFolder, path) || (IsLink(attributes) && (attributes & platform::kAttrDirectory) != 0))
            cleanupFiles.RemoveAt(i);
    }
    for (int i = cleanupFolders.Count() - 1; i >= 0; --i) {
        const std::string path = rootFolder + cleanupFolders.At(i);
        const std::uint32_t attributes = platform::GetAttributes(path);
        if (LiesBehindLink(rootFolder, path)) {
            cleanupFolders.RemoveAt(i);
        } else if (IsLink(attributes) && (attributes & platform::kAttrDirectory) == 0) {
            // A link without the folder attribute (every link on the host port) goes with the
            // files; there it is removed as the link itself.
            cleanupFolders.RemoveAt(i);
            cleanupFiles.Add(path);
        }
    }
    return 1;
}

void ListFiles(const std::string& folder, const TUSStrings& patterns, bool recurse, TUSStrings& out) {
    out.Clear();
    TStringContainer patternList(/*room=*/11, /*growBy=*/10, /*sorted=*/false, /*caseSensitive=*/false,
                                 /*allowDuplicates=*/true, /*trimSpaces=*/false, /*lowerCase=*/false);
    for (int i = 0; i < patterns.Count(); ++i) patternList.Add(patterns.At(i).c_str());
    // Duplicates allowed: the host's names may differ in case alone, and every one of them must
    // be listed.
    TStringContainer results(/*room=*/11, /*growBy=*/10, /*sorted=*/false, /*caseSensitive=*/false,
                             /*allowDuplicates=*/true, /*trimSpaces=*/false, /*lowerCase=*/false);
    TDirList list{&patternList, &results, {0, 0}, 0, 0, recurse};
    SearchFolder(list, folder.c_str(), /*foldersOnly=*/false, nullptr, nullptr, nullptr);
    for (int i = 0; i < results.Count(); ++i) out.Add(results.At(i));
}

void ListSubfolders(const std::string& folder, TUSStrings& out, bool sorted, bool recurse) {
    out.Clear();
    if (folder.empty()) return;
    TStringContainer patternList(/*room=*/11, /*growBy=*/10, /*sorted=*/false, /*caseSensitive=*/false,
                                 /*allowDuplicates=*/true, /*trimSpaces=*/false, /*lowerCase=*/false);
    patternList.Add("*.*");
    TStringContainer results(/*room=*/11, /*growBy=*/10, /*sorted=*/sorted, /*caseSensitive=*/false,
                             /*allowDuplicates=*/true, /*trimSpaces=*/false, /*lowerCase=*/false);
    TDirList list{&patternList, &results, {0, 0}, 0, 0, recurse};
    SearchFolder(list, folder.c_str(), /*foldersOnly=*/true, nullptr, nullptr, nullptr);
    for (int i = 0; i < results.Count(); ++i) {
        const std::string path = results.At(i);
        if (path.size() <= folder.size()) continue;
        std::string rel = path.substr(folder.size());
        if (IsDotEntry(rel)) continue;
        UpperAscii(rel);
        out.Add(rel);
    }
}

bool IsWorkFolderPath(const std::string& folder) {
    if (folder.size() < 4 || folder.size() >= kMaxPath) return false;
    if (!StartsWithDriveRoot(folder)) return false;
    if (folder.find_first_of("/*?\"<>|", 0) != std::string::npos) return false;
    if (folder.find(':', 2) != std::string::npos) return false;
    for (char c : folder)
        if (static_cast<unsigned char>(c) < 0x20) return false;

    std::size_t start = 3;
    std::string last;
    for (;;) {
        const std::size_t end = folder.find('\\', start);
        const std::string component = folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Dots and blanks alone ("." and "..", "...") are read by Windows as something other
        // than their text.
        if (component.empty() || IsOnlyDotsAndBlanks(component)) return false;
        if (end == std::string::npos) {
            last = component;
            break;
        }
        start = end + 1;
    }

    const std::string prefix = kWorkFolderPrefix;
    if (last.size() <= prefix.size() || !EqualsIgnoringAsciiCase(std::string_view(last).substr(0, prefix.size()), prefix))
        return false;
    return last.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

bool RemoveTreeManually(const std::string& folder) {
    {
        TReaderThread reader;
        reader.rootFolder = folder;
        // Without a thread the same listing runs here; the lists are the same either way.
        if (reader.Start())
            reader.Wait();
        else
            reader.CollectEntries();
    }

    bool ok = true;
    for (int i = 0; i < cleanupFiles.Count(); ++i) {
        const std::string& path = cleanupFiles.At(i);
        if (IsFolder(path.c_str())) continue;
        DeleteListedFile(path, ok);
    }
    // Each folder stands after the one that holds it, so the walk from the end removes every
    // folder before its parent.
    for (int i = cleanupFolders.Count() - 1; i >= 0; --i) {
        std::string rel = cleanupFolders.At(i);
        rel.erase(0, rel.find_first_not_of('\\'));
        RemoveListedFolder(folder + "\\" + rel, ok);
    }
    if (!platform::RemoveFolder(folder)) ok = false;

    if (!ok) {
        const std::string marker = folder + "\\" + kMarkerFileName;
        // Create-new: an entry planted under the marker's name, a dangling link included, is
        // neither followed nor truncated. A failure (the folder is gone) is of no consequence.
        if (!PathExists(marker.c_str())) {
            platform::File created(marker, platform::OpenMode::CreateNew);
        }
    }
    return ok;
}

bool RemoveWorkFolder(const char* folder) {
    std::string work = folder != nullptr ? folder : "";
    StripTrailingBackslashes(work);
    // Out of the tree, whatever happens next: the current folder of a process cannot be removed.
    platform::SetCurrentFolder("c:\\");

    if (!IsWorkFolderPath(work)) return false;
    std::string temp = platform::GetTempFolder();
    StripTrailingBackslashes(temp);
    if (EqualsIgnoringAsciiCase(work, temp)) return false;
    // A working folder is made as a real folder; a link or a file under its name is not ours.
    const std::uint32_t attributes = platform::GetAttributes(work);
    if (attributes != platform::kNoAttributes && !IsRealFolder(attributes)) return false;

    // This run's own lock would keep its marker, and so the folder, from going.
    UnlockWorkFolder(work);
    if (ShellDeleteTree(work.c_str(), true)) return true;
    return RemoveTreeManually(work);
}
