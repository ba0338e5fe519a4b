#include "package/extraction.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/code_pages.h"
#include "base/name_index.h"
#include "base/path_helpers.h"
#include "base/windows_names.h"
#include "package/file_container.h"
#include "package/item_plan.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/text.h"
#include "unzip/zip_unpacker.h"

platform::ProgressControl* registeredProgressBar = nullptr;

namespace {

std::string TrimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

bool IsSafeTargetName(const std::string& name) {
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
    std::string path = TrimSpaces(name);
    // The drive letter becomes a folder name, "C:" -> "C_", so a whole stored path can be
    // reproduced below the working folder.
    ReplaceChar(path, path, ':', '_');
    return path;
}

void TFileContainer::MakeTargetPath(std::string& path) {
    if (path.empty()) return;
    path = workFolder + RelativeTargetPath(path);
}

bool TFileContainer::FindItem(const std::string& name, TItemPlan& plan) {
    plan = TItemPlan();
    if (name.empty() || handle == platform::kNoFile) return false;
    // Without a working folder every target would be relative, that is below whatever the
    // current folder happens to be.
    if (workFolder.empty()) return false;

    // What the name finds and what it becomes: the one plan that the tools read titles by.
    const TItemTarget planned = PlanListedItem(entries, name);
    if (!planned.found || planned.refusal != nullptr) return false;
    const TFileContainerTreeEntry& entry = planned.entry;

    // The record must lie wholly inside the package file before anything is allocated or
    // created: its offset and its length prefix come from the package, which is outside input.
    // Read at its offset rather than by seeking, so that no reader of the open package relies
    // on the file's position.
    const std::int64_t fileSize = platform::FileSize(handle);
    if (fileSize < 0 || static_cast<std::int64_t>(entry.offset) + 4 > fileSize) return false;
    unsigned char prefix[4] = {};
    if (platform::ReadFileAt(handle, entry.offset, prefix, sizeof prefix) != 4) return false;
    const std::uint32_t length = LoadU32(prefix);
    if (length > fileSize - entry.offset - 4) return false;

    const std::string targetPath = TargetOfEntry(entry);
    if (targetPath.empty()) return false;
    // The system's paths end before 260 characters; a longer one would be cut or refused by
    // some calls and not by others.
    if (targetPath.size() >= kMaxPath) return false;

    plan.targetPath = targetPath;
    plan.zipped = IsZipped(entry);
    plan.payloadOffset = std::uint64_t(entry.offset) + 4;
    plan.payloadLength = length;
    plan.fileTime = entry.fileTime;
    if (plan.zipped && !GetDriveAndFolder(targetPath, plan.destination)) {
        // A working folder on a network path has no drive: the target's own folder serves.
        plan.destination = targetPath.substr(0, targetPath.find_last_of('\\') + 1);
    }
    return true;
}

bool TFileContainer::ClaimItem(TItemPlan& plan) {
    // An existing file is never overwritten: equal bare names from two folders give the first
    // one's file, and a leftover of an earlier attempt counts as done.
    if (PathExists(plan.targetPath.c_str())) {
        plan.present = true;
        return true;
    }
    return CreateFoldersOfPath(plan.targetPath.c_str());
}

bool TFileContainer::PrepareItem(const std::string& name, TItemPlan& plan) {
    return FindItem(name, plan) && ClaimItem(plan);
}

bool TFileContainer::WriteItem(const TItemPlan& plan, TUnpackWatcher* watcher) {
    if (plan.present) return true;
    if (plan.zipped) {
        // The archive is read where it lies in the package. Members lose their stored folders
        // and replace a file of the same name. The unpacker deletes the output of a member that
        // failed; the target goes too, should an earlier member of the archive have written
        // it, so a failed item leaves no file under its name.
        const TArchiveRange range{handle, plan.payloadOffset, plan.payloadLength};
        if (ExtractZipRange(range, plan.destination.c_str(), /*keepStoredPaths=*/false, /*overwrite=*/true, watcher,
                            nameCodePage) != 0) {
            platform::DeleteFile(plan.targetPath);
            return false;
        }
        // An archive whose member carries another name, or none at all, did not give the item.
        return PathExists(plan.targetPath.c_str());
    }

    // A raw item is copied in steps of one buffer, so memory stays the same whatever its size.
    // A read that fails, or a write cut short by a full disk or a file size limit, removes the
    // output again: no byte that was not read is ever written, and no file that is only partly
    // there stays as if it were whole, where every later lookup would take it for the item.
    const std::uint32_t bufferSize = std::min<std::uint32_t>(plan.payloadLength, kInPlaceCopyBufferSize);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[std::size_t(bufferSize) + 1]);
    if (!buffer) return false;
    {
        platform::File output(plan.targetPath, platform::OpenMode::CreateAlways);
        if (!output.IsOpen()) return false;
        std::uint64_t done = 0;
        while (done < plan.payloadLength) {
            const std::uint32_t step = static_cast<std::uint32_t>(std::min<std::uint64_t>(bufferSize, plan.payloadLength - done));
            if (platform::ReadFileAt(handle, plan.payloadOffset + done, buffer.get(), step) != step ||
                platform::WriteFile(output.Get(), buffer.get(), step) != static_cast<std::int64_t>(step)) {
                output.Reset();
                platform::DeleteFile(plan.targetPath);
                return false;
            }
            done += step;
            // Told for the bar only: a raw copy is not cancelled half-way.
            if (watcher != nullptr) watcher->BlockWritten(plan.targetPath.c_str(), plan.payloadLength, step);
        }
    }
    // Set after the handle is closed, since the time is set through a handle of its own.
    platform::SetLastWriteTimeDos(plan.targetPath, plan.fileTime);
    return true;
}

bool TFileContainer::ExtractItem(const std::string& name, std::string& target) {
    TItemPlan plan;
    if (!PrepareItem(name, plan)) return false;
    if (!WriteItem(plan, nullptr)) return false;
    target = plan.targetPath;
    return true;
}

std::string TFileContainer::TargetOfEntry(const TFileContainerTreeEntry& entry) {
    const TItemTarget planned = PlanEntry(entry);
    if (planned.refusal != nullptr) return std::string();
    return workFolder + (nameCodePage != 0 ? CodePageToUtf8(nameCodePage, planned.target) : planned.target);
}

std::string TFileContainer::TargetOfItem(const std::string& name) {
    const TItemTarget planned = PlanListedItem(entries, name);
    return planned.found ? TargetOfEntry(planned.entry) : std::string();
}

int ExtractUnlistedItems(TFileContainer& container) {
    int failed = 0;
    std::vector<std::string> listedNames;
    const TUSStrings& unpackList = container.unpackList;
    for (int i = 0; i < unpackList.Count(); ++i) listedNames.push_back(TrimSpaces(unpackList.At(i)));
    const NoCaseNameIndex listed(std::move(listedNames));
    const int count = container.entries.Count();
    for (int rank = 0; rank < count; ++rank) {
        TFileContainerTreeEntry entry;
        if (!container.entries.GetAt(rank, &entry)) continue;
        if (listed.Contains(entry.path)) continue;
        std::string target;
        if (!container.ExtractItem(entry.path, target)) {
            ++failed;
            container.failedItems.Add(entry.path);
        }
    }
    return failed;
}

bool UnpackTitle(TFileContainer& container, const std::string& packagePath, bool everyItem) {
    if (!container.UnpackAndLaunch(false, packagePath, 0)) return false;
    container.RunExtractionPass();
    if (everyItem) ExtractUnlistedItems(container);
    platform::CloseFile(container.handle);
    container.handle = platform::kNoFile;
    container.ownsHandle = false;
    return true;
}
