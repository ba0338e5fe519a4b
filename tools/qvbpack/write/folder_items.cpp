#include "write/folder_items.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/tree_walk.h"
#include "write/build.h"

namespace qvbpack {

namespace {

namespace fs = std::filesystem;

fs::path AbsoluteHost(const std::string& hostPath) {
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(hostPath.empty() ? "." : hostPath), ec);
    if (ec) path = fs::path(hostPath);
    return path.lexically_normal();
}

std::string WithBackslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

bool IsFolder(const std::string& hostPath) {
    std::error_code ec;
    return !hostPath.empty() && fs::is_directory(fs::path(hostPath), ec);
}

struct FoundFile {
    std::string relative;  // '/' between the parts
    platform::InputFacts facts;
};

// The files below folder as paths relative to it ('/' between the parts), with what the walk
// found of each, sorted part by part so that the order is the same whatever order the file
// system lists them in; the folders below it as host paths, sorted.
bool FilesBelow(const std::string& folder, std::vector<FoundFile>& files, std::vector<std::string>& folders,
                std::string& error) {
    platform::WalkedTree tree;
    std::string reason;
    if (!platform::WalkTree(folder, tree, reason)) {
        error = "cannot read the folder: " + reason;
        return false;
    }
    for (platform::WalkedTree::File& file : tree.files) files.push_back({std::move(file.relative), std::move(file.facts)});
    for (const std::string& below : tree.folders) folders.push_back((fs::path(folder) / fs::path(below)).string());
    // With the separator as the smallest character, "a/b" sorts before "a.txt" and "a b":
    // a plain comparison of the texts is then one of their parts, one after the other.
    auto key = [](std::string text) {
        std::replace(text.begin(), text.end(), '/', '\x01');
        return text;
    };
    std::sort(files.begin(), files.end(),
              [&](const FoundFile& a, const FoundFile& b) { return key(a.relative) < key(b.relative); });
    std::sort(folders.begin(), folders.end());
    return true;
}

// The folder's own name, as the user sees it: "levels" for data/levels and data/levels/.
std::string FolderName(const std::string& hostPath) {
    fs::path path = AbsoluteHost(hostPath);
    if (path.filename().empty()) path = path.parent_path();
    return path.filename().string();
}

// A place below the working folder as the tree items carry it: backslashes, no separator at
// its end (the files' own paths follow one).
std::string PlaceFolder(std::string place) {
    place = WithBackslashes(std::move(place));
    while (!place.empty() && place.back() == '\\') place.pop_back();
    return place;
}

}  // namespace

std::string DefaultStoredPath(const std::string& hostPath, const std::string& nameBase) {
    const fs::path source = AbsoluteHost(hostPath);
    const fs::path relative = source.lexically_relative(AbsoluteHost(nameBase));
    const bool inside = !relative.empty() && *relative.begin() != ".." && relative != ".";
    const std::string name = inside ? relative.generic_string() : source.filename().generic_string();
    return kDefaultStoredRoot + WithBackslashes(name);
}

bool ExpandFolderItems(TitlePlan& plan, std::vector<std::string>& errors) {
    const std::size_t errorsBefore = errors.size();
    std::vector<ItemSpec> items;
    for (const ItemSpec& spec : plan.items) {
        // A listed item is looked at once here: what it is decides whether it is walked, and
        // the checks take a file's facts from this look.
        std::optional<platform::InputFacts> found;
        std::string systemSource;
        if (spec.kind == ItemKind::Listed && !spec.found && !spec.source.empty()) {
            systemSource = SystemPathOfHost(spec.source);
            found = platform::InspectInput(systemSource);
        }
        const bool file = found && found->kind != platform::InputKind::Folder &&
                          found->kind != platform::InputKind::FolderLink;
        if (spec.kind != ItemKind::Listed || file || !IsFolder(spec.source)) {
            items.push_back(spec);
            if (found) {
                items.back().found = std::move(found);
                items.back().systemSource = std::move(systemSource);
            }
            if (items.back().storedPath.empty())
                items.back().storedPath = DefaultStoredPath(spec.source, spec.nameBase);
            continue;
        }
        const std::string where = (spec.origin.empty() ? std::string() : spec.origin + ": ") + spec.source + ": ";
        std::vector<FoundFile> files;
        std::string error;
        std::vector<std::string> subfolders;
        if (!FilesBelow(spec.source, files, subfolders, error)) {
            errors.push_back(where + error);
            continue;
        }
        if (files.empty()) {
            errors.push_back(where + "the folder holds no files");
            continue;
        }
        plan.walkedFolders.push_back(spec.source);
        plan.walkedFolders.insert(plan.walkedFolders.end(), subfolders.begin(), subfolders.end());
        std::string storedFolder = spec.storedPath.empty() ? DefaultStoredPath(spec.source, spec.nameBase)
                                                           : spec.storedPath;
        while (storedFolder.size() > 3 && storedFolder.back() == '\\') storedFolder.pop_back();
        if (storedFolder.back() != '\\') storedFolder += '\\';
        // Unless told to flatten it or to keep its stored paths, a folder keeps its tree below
        // the working folder, under its own name or the place given: the runtime finds
        // levels\map1.txt beside itself, as the publisher laid it out.
        const bool tree = !spec.keepPath && !spec.flatFolder;
        const std::string placeFolder = PlaceFolder(spec.place.empty() ? FolderName(spec.source) : spec.place);
        for (FoundFile& file : files) {
            ItemSpec item = spec;
            item.source = (fs::path(spec.source) / fs::path(file.relative)).string();
            item.storedPath = storedFolder + WithBackslashes(file.relative);
            item.place = tree ? placeFolder + "\\" + WithBackslashes(file.relative) : std::string();
            item.found = std::move(file.facts);
            items.push_back(std::move(item));
        }
    }
    plan.items = std::move(items);
    for (LuggageSpec& luggage : plan.luggage)
        if (luggage.storedPath.empty()) luggage.storedPath = DefaultStoredPath(luggage.source, luggage.nameBase);
    return errors.size() == errorsBefore;
}

}  // namespace qvbpack
