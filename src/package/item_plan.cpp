#include "package/item_plan.h"

#include "base/code_pages.h"
#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "package/package_format.h"

namespace {

// The member's name without its folders, as the unzipper names the file it writes: both
// separators count there.
std::string BareMemberName(const std::string& memberName) {
    const std::size_t separator = memberName.find_last_of("\\/");
    return separator == std::string::npos ? memberName : memberName.substr(separator + 1);
}

// Plans plan.entry, which a lookup has filled in.
void PlanFoundEntry(TItemTarget& plan) {
    const TFileContainerTreeEntry& entry = plan.entry;
    plan.found = true;
    plan.zipped = IsZipped(entry);

    // The name outside the package: altPath when the entry has one, which may also be a path
    // relative to the working folder ("levels\map1.txt"), else the stored path.
    const std::string chosen = TargetSourceName(entry);
    std::string target = chosen;
    if (UnpacksByBareName(entry)) {
        std::string bareName;
        if (GetFileName(target, bareName)) target = bareName;
    }
    if (StartsAtRoot(target)) {
        plan.refusal = TItemFault::RootedTarget;
        return;
    }
    if (!IsSafeTargetName(target)) {
        plan.refusal = TItemFault::UnsafeTarget;
        return;
    }
    plan.target = RelativeTargetPath(target);
    if (plan.target.empty() || plan.target.back() == '\\' || plan.target.back() == '/') {
        plan.refusal = TItemFault::NoFileName;
        return;
    }
    plan.file = plan.zipped ? FileOfMember(plan, chosen) : plan.target;
}

}  // namespace

std::string LookupKey(const std::string& name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

bool StartsAtRoot(const std::string& name) {
    const std::string trimmed = LookupKey(name);
    if (trimmed.empty()) return false;
    if (trimmed[0] == '\\' || trimmed[0] == '/') return true;
    // "C:x" is relative to the current folder of drive C, wherever that is; "C:\x" is the
    // whole stored path that becomes the folder C_ below the working folder.
    return trimmed.size() >= 2 && IsAsciiLetter(trimmed[0]) && trimmed[1] == ':' &&
           (trimmed.size() == 2 || (trimmed[2] != '\\' && trimmed[2] != '/'));
}

bool IsSafeTargetName(const std::string& name) {
    if (StartsAtRoot(name)) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(start, end - start);
        if (IsOnlyDotsAndBlanks(component) || IsWindowsDeviceName(component)) return false;
        start = end + 1;
    }
    return true;
}

std::string RelativeTargetPath(const std::string& name) {
    std::string path = LookupKey(name);
    // The drive letter becomes a folder name, "C:" -> "C_", so a whole stored path can be
    // reproduced below the working folder.
    ReplaceChar(path, path, ':', '_');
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

std::string TargetSourceName(const TFileContainerTreeEntry& entry) {
    return entry.altPath[0] != '\0' ? entry.altPath : entry.path;
}

std::string FileOfMember(const TItemTarget& plan, const std::string& memberName) {
    const std::size_t separator = plan.target.find_last_of('\\');
    const std::string folder = separator == std::string::npos ? std::string() : plan.target.substr(0, separator + 1);
    return folder + BareMemberName(memberName);
}

TItemTarget PlanListedItem(MTREE<TFileContainerTreeEntry>& entries, const std::string& name) {
    // The entry is looked up by its text and copied once, straight into the plan: a list of
    // 10^5 names plans as many entries of more than 500 bytes.
    TItemTarget plan;
    const std::string key = LookupKey(name);
    if (!key.empty() && key.size() < kRecordTextSize && entries.FindKey(key.c_str(), 0, &plan.entry)) {
        PlanFoundEntry(plan);
        return plan;
    }
    plan.refusal = TItemFault::NoEntry;
    return plan;
}
