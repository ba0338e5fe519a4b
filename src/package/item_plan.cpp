#include "package/item_plan.h"

#include <cstring>
#include <string_view>

#include "base/code_pages.h"
#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "package/package_format.h"

namespace {

// A name without the blanks (character 32 only) around it, as a view into it.
std::string_view WithoutBlanks(std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string_view();
    const std::size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

// The position of the first separator from start on, or the name's size. A loop of its own:
// find_first_of with a set searches the set once per character, and every item's target is
// walked this way.
std::size_t NextSeparator(std::string_view name, std::size_t start) {
    while (start < name.size() && !IsPathSeparator(name[start])) ++start;
    return start;
}

bool StartsAtRootIn(std::string_view name) {
    const std::string_view trimmed = WithoutBlanks(name);
    if (trimmed.empty()) return false;
    if (IsPathSeparator(trimmed[0])) return true;
    // "C:x" is relative to the current folder of drive C, wherever that is; "C:\x" is the
    // whole stored path that becomes the folder C_ below the working folder.
    return trimmed.size() >= 2 && IsAsciiLetter(trimmed[0]) && trimmed[1] == ':' &&
           (trimmed.size() == 2 || !IsPathSeparator(trimmed[2]));
}

bool IsSafeTargetNameIn(std::string_view name) {
    if (StartsAtRootIn(name)) return false;
    for (std::size_t start = 0;;) {
        const std::size_t end = NextSeparator(name, start);
        const std::string_view component = name.substr(start, end - start);
        if (IsOnlyDotsAndBlanks(component) || IsWindowsDeviceName(component)) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

// RelativeTargetPath of name, written into out.
void AssignRelativeTargetPath(std::string_view name, std::string& out) {
    out.assign(WithoutBlanks(name));
    // The drive letter becomes a folder name, "C:" -> "C_", so a whole stored path can be
    // reproduced below the working folder.
    for (char& c : out)
        if (c == ':') c = '_';
}

// The length of the target's folder part, up to and with its last backslash (0 for none).
std::size_t FolderLengthOf(std::string_view target) {
    std::size_t folder = target.size();
    while (folder > 0 && target[folder - 1] != '\\') --folder;
    return folder;
}

// The member's name without its folders: both separators count there.
std::string_view BareMemberName(std::string_view memberName) {
    std::size_t bare = memberName.size();
    while (bare > 0 && !IsPathSeparator(memberName[bare - 1])) --bare;
    return memberName.substr(bare);
}

// FileOfMember of target and memberName, written into out (which is neither of them): the
// target's folder, then the member's name without its folders, as the unzipper names the file
// it writes (both separators count there).
void AssignFileOfMember(std::string_view target, std::string_view memberName, std::string& out) {
    const std::size_t folder = FolderLengthOf(target);
    const std::string_view bare = BareMemberName(memberName);
    out.resize(folder + bare.size());
    if (folder > 0) std::memcpy(out.data(), target.data(), folder);
    if (!bare.empty()) std::memcpy(out.data() + folder, bare.data(), bare.size());
}

// The name an entry's target is derived from, as a view into the entry (TargetSourceName).
std::string_view SourceNameOf(const TFileContainerTreeEntry& entry) {
    return entry.altPath[0] != '\0' ? std::string_view(entry.altPath) : std::string_view(entry.path);
}

}  // namespace

void PlanFoundEntry(TItemTarget& plan) {
    const TFileContainerTreeEntry& entry = plan.entry;
    plan.found = true;
    plan.zipped = IsZipped(entry);
    plan.refusal = TItemFault::None;
    plan.target.clear();
    plan.file.clear();

    // The name outside the package: altPath when the entry has one, which may also be a path
    // relative to the working folder ("levels\map1.txt"), else the stored path. The checks
    // look at it where it lies; only the target and the file are made as strings.
    const std::string_view chosen = SourceNameOf(entry);
    std::string_view target = chosen;
    std::string bareName;
    if (UnpacksByBareName(entry)) {
        plan.target.assign(chosen);  // the path rules read a string; the target is set below
        if (GetFileName(plan.target, bareName)) target = bareName;
    }
    if (StartsAtRootIn(target)) {
        plan.target.clear();
        plan.refusal = TItemFault::RootedTarget;
        return;
    }
    if (!IsSafeTargetNameIn(target)) {
        plan.target.clear();
        plan.refusal = TItemFault::UnsafeTarget;
        return;
    }
    AssignRelativeTargetPath(target, plan.target);
    if (plan.target.empty() || IsPathSeparator(plan.target.back())) {
        plan.refusal = TItemFault::NoFileName;
        return;
    }
    if (plan.zipped)
        AssignFileOfMember(plan.target, chosen, plan.file);
    else
        plan.file = plan.target;
}

std::string LookupKey(const std::string& name) { return std::string(WithoutBlanks(name)); }

bool StartsAtRoot(const std::string& name) { return StartsAtRootIn(name); }

bool IsSafeTargetName(const std::string& name) { return IsSafeTargetNameIn(name); }

std::string RelativeTargetPath(const std::string& name) {
    std::string path;
    AssignRelativeTargetPath(name, path);
    return path;
}

std::string PathInWorkFolder(const std::string& workFolder, unsigned nameCodePage, const std::string& relative) {
    return workFolder + (nameCodePage != 0 ? CodePageToUtf8(nameCodePage, relative) : relative);
}

TItemTarget PlanEntry(const TFileContainerTreeEntry& entry) {
    TItemTarget plan;
    plan.entry = entry;
    PlanFoundEntry(plan);
    return plan;
}

std::string TargetSourceName(const TFileContainerTreeEntry& entry) { return std::string(SourceNameOf(entry)); }

std::string FileOfMember(const TItemTarget& plan, const std::string& memberName) {
    std::string file;
    AssignFileOfMember(plan.target, memberName, file);
    return file;
}

void SetFileOfMember(TItemTarget& plan, std::string_view memberName) {
    // Nearly always the member is named as the build meant, and plan.file holds its file already.
    const std::size_t folder = FolderLengthOf(plan.target);
    const std::string_view bare = BareMemberName(memberName);
    const std::string_view file(plan.file);
    if (file.size() == folder + bare.size() && file.substr(0, folder) == std::string_view(plan.target).substr(0, folder) &&
        file.substr(folder) == bare)
        return;
    // The member's name may lie in plan.file itself; the file is made aside, then put there.
    std::string made;
    AssignFileOfMember(plan.target, memberName, made);
    plan.file.swap(made);
}

bool PlanListedItem(MTREE<TFileContainerTreeEntry>& entries, const std::string& name, TItemTarget& plan) {
    // The entry is looked up by its text and copied once, straight into the plan: a list of
    // 10^5 names plans as many entries of more than 500 bytes. A name without blanks around
    // it (nearly every one) is its own key.
    const std::string_view key = WithoutBlanks(name);
    bool found = false;
    if (!key.empty() && key.size() < kRecordTextSize) {
        if (key.size() == name.size())
            found = entries.FindKey(name.c_str(), 0, &plan.entry);
        else
            found = entries.FindKey(std::string(key).c_str(), 0, &plan.entry);
    }
    if (found) {
        PlanFoundEntry(plan);
        return true;
    }
    plan.found = false;
    plan.zipped = false;
    plan.entry = TFileContainerTreeEntry();
    plan.target.clear();
    plan.file.clear();
    plan.refusal = TItemFault::NoEntry;
    return false;
}

TItemTarget PlanListedItem(MTREE<TFileContainerTreeEntry>& entries, const std::string& name) {
    TItemTarget plan;
    PlanListedItem(entries, name, plan);
    return plan;
}
