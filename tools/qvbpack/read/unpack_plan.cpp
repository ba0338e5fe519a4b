#include "read/unpack_plan.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "base/windows_names.h"
#include "platform/text.h"
#include "names/target_room.h"
#include "read/zip_check.h"

namespace qvbpack {

namespace {

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

}  // namespace

std::string FileKey(const std::string& file, unsigned codePage) { return WindowsNameKey(file, codePage); }

std::vector<ListedItem> PlanUnpackList(TFileContainer& container, unsigned codePage) {
    std::vector<ListedItem> items;
    items.reserve(static_cast<std::size_t>(container.unpackList.Count()));
    VisitUnpackList(container, codePage, [&](int, ListedItem& item) { items.push_back(std::move(item)); });
    return items;
}

void VisitUnpackList(TFileContainer& container, unsigned codePage, const std::function<void(int, ListedItem&)>& visit) {
    const TUSStrings& names = container.unpackList;
    // Of the earlier items only what later ones are told apart by is kept: the first item that
    // makes each file, with the path of its entry (the same entry named twice is no clash).
    struct FirstOfFile {
        int index;
        std::string entryPath;
    };
    // Looked up by key only, never walked: hashed, for 10^5 names.
    std::unordered_map<std::string, FirstOfFile> firstByFile;
    // Keys of whole paths as Windows opens them (WindowsPathKey) of the files the items before
    // made and of the folders above those files, each with the first item that needed it: a
    // file where an earlier item made a folder is found present and never written, and a
    // folder where an earlier item made a file cannot be made.
    std::unordered_map<std::string, int> fileByPath;
    std::unordered_map<std::string, int> folderByPath;
    for (int i = 0; i < names.Count(); ++i) {
        ListedItem item;
        item.name = names.At(i);
        item.plan = PlanListedItem(container.entries, item.name);
        // The unpacker names the file after the archive's real member, whatever the build
        // meant to write; read it where it can be, so that the report says what comes out.
        std::string memberName;
        if (item.plan.found && !item.plan.Refused() && item.plan.zipped && container.handle != platform::kNoFile &&
            ReadMemberName(container.handle, std::uint64_t(item.plan.entry.offset) + 4, item.plan.entry.length,
                           memberName))
            item.plan.file = FileOfMember(item.plan, memberName);
        if (item.plan.Refused()) {
            item.problem = FaultWords(item.plan.refusal);
        } else if (item.plan.target.size() > kMaxTargetName) {
            item.problem = "its target becomes a file name of more than " + std::to_string(kMaxTargetName) +
                           " characters below the working folder, too long for a path there";
            item.onlyTooLong = true;
        } else if (std::string fileKey = FileKey(item.plan.file, codePage); fileKey != FileKey(item.plan.target, codePage)) {
            // The archive's member gives the file its name; the launcher looks for the target.
            item.problem = "its archive's member becomes '" + item.plan.file + "', not its target '" +
                           item.plan.target + "', so the launcher does not count it as unpacked";
        } else {
            const auto [first, isNew] = firstByFile.try_emplace(std::move(fileKey), FirstOfFile{i, std::string()});
            if (isNew) first->second.entryPath = item.plan.entry.path;
            // The same entry named twice is unpacked once; the second time it exists already.
            if (!isNew && platform::CompareTextNoCase(first->second.entryPath.c_str(), item.plan.entry.path) != 0) {
                item.firstOfSameFile = first->second.index;
                item.problem = "it becomes the file '" + item.plan.file + "' in the working folder, which '" +
                               names.At(first->second.index) + "' made first (names are compared as Windows compares "
                               "them, without regard to case); the launcher keeps that one";
            } else {
                const std::string key = WindowsPathKey(item.plan.file, codePage);
                const auto folder = folderByPath.find(key);
                if (folder != folderByPath.end()) {
                    item.problem = "it becomes the file '" + item.plan.file + "' in the working folder, where '" +
                                   names.At(folder->second) + "' made a folder of that name first; the launcher "
                                   "finds that folder and writes nothing";
                }
                for (std::size_t at = key.find('\\'); item.problem.empty() && at != std::string::npos;
                     at = key.find('\\', at + 1)) {
                    const auto file = fileByPath.find(key.substr(0, at));
                    if (file != fileByPath.end())
                        item.problem = "it needs the folder '" + item.plan.file.substr(0, at) +
                                       "' in the working folder, where '" + names.At(file->second) +
                                       "' made a file of that name first; the launcher cannot make the folder";
                }
                if (item.problem.empty()) {
                    fileByPath.emplace(key, i);
                    for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
                        folderByPath.emplace(key.substr(0, at), i);
                }
            }
        }
        visit(i, item);
    }
}

bool ResolveUnpackList(const std::string& systemPath, InspectedTitle& title, unsigned codePage) {
    TFileContainer reader(false);
    if (!reader.OpenPackage(systemPath)) return false;
    ResolveUnpackList(reader, title, codePage);
    return true;
}

void ResolveUnpackList(TFileContainer& reader, InspectedTitle& title, unsigned codePage) {
    title.unpackProblems.clear();
    title.unpackFound.clear();
    title.unpackProblems.reserve(static_cast<std::size_t>(reader.unpackList.Count()));
    title.unpackFound.reserve(static_cast<std::size_t>(reader.unpackList.Count()));
    // The entries by their exact stored path, which is what a found plan carries: the first
    // of each path, and from each entry the next one of the same path, in directory order.
    struct SamePath {
        std::size_t first;
        std::size_t last;
    };
    std::unordered_map<std::string_view, SamePath> byPath;
    std::vector<std::size_t> nextOfPath(title.entries.size(), kNoEntry);
    byPath.reserve(title.entries.size());
    for (std::size_t e = 0; e < title.entries.size(); ++e) {
        const auto [same, isNew] = byPath.try_emplace(title.entries[e].path, SamePath{e, e});
        if (isNew) continue;
        nextOfPath[same->second.last] = e;
        same->second.last = e;
    }
    // Item by item as planned: the plans of 10^5 items, each with a copy of its entry, are
    // never all held at once.
    VisitUnpackList(reader, codePage, [&](int i, ListedItem& item) {
        title.unpackProblems.push_back(item.problem);
        title.unpackFound.push_back(item.plan.found ? 1 : 0);
        if (!item.plan.found) return;
        const auto same = byPath.find(std::string_view(item.plan.entry.path));
        if (same == byPath.end()) return;
        for (std::size_t e = same->second.first; e != kNoEntry; e = nextOfPath[e]) {
            InspectedEntry* entry = &title.entries[e];
            if (entry->unpackOrder != 0) continue;
            entry->unpackOrder = i + 1;
            entry->becomes = item.plan.file;
            entry->problem = item.problem;
            break;
        }
    });
}

}  // namespace qvbpack
