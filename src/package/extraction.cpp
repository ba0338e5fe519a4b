#include "package/extraction.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "base/code_pages.h"
#include "base/path_helpers.h"
#include "package/file_container.h"
#include "package/item_plan.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/text.h"
#include "unzip/zip_unpacker.h"
#include "workdir/naming.h"

platform::ProgressControl* registeredProgressBar = nullptr;

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const char* b) {
    const std::size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Windows opens these names as devices in every folder, whatever follows the first dot, and
// ignores trailing blanks and dots before it decides.
bool IsDeviceName(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    static const char* const devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    for (const char* device : devices)
        if (EqualsNoCase(base, device)) return true;
    if (base.size() == 4 && (EqualsNoCase(base.substr(0, 3), "com") || EqualsNoCase(base.substr(0, 3), "lpt")) &&
        base[3] >= '1' && base[3] <= '9')
        return true;
    return false;
}

// "..", "...", ". ." and the like: Windows drops trailing dots and blanks of a component, so
// any run of them may climb, or name the folder itself.
bool IsOnlyDotsAndBlanks(const std::string& component) {
    if (component.empty()) return false;
    for (char c : component)
        if (c != '.' && c != ' ') return false;
    return true;
}

// Deletes the temporary archive on every way out of an extraction, also when its copy failed
// half-way: a stray archive in the temporary folder helps nobody.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) platform::DeleteFile(path_);
    }
    void Take(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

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
        if (IsOnlyDotsAndBlanks(component) || IsDeviceName(component)) return false;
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

bool TFileContainer::ExtractItem(const std::string& name, std::string& target) {
    if (name.empty() || handle == platform::kNoFile) return false;
    // Without a working folder every target would be relative, that is below whatever the
    // current folder happens to be.
    if (workFolder.empty()) return false;

    const TItemPlan plan = PlanListedItem(entries, name);
    if (!plan.found || plan.refusal != nullptr) return false;
    const TFileContainerTreeEntry& entry = plan.entry;

    // The record must lie wholly inside the package file before anything is allocated or
    // created: its offset and its length prefix come from the package, which is outside input.
    const std::int64_t fileSize = platform::FileSize(handle);
    if (fileSize < 0 || static_cast<std::int64_t>(entry.offset) + 4 > fileSize) return false;
    if (platform::SeekFile(handle, entry.offset, platform::SeekOrigin::Begin) != entry.offset) return false;
    unsigned char prefix[4] = {};
    const std::int64_t prefixRead = platform::ReadFile(handle, prefix, sizeof prefix);
    if (prefixRead != 4) return false;
    const std::uint32_t length = LoadU32(prefix);
    if (length > fileSize - entry.offset - 4) return false;

    std::string targetPath = nameCodePage != 0 ? CodePageToUtf8(nameCodePage, plan.target) : plan.target;
    targetPath = workFolder + targetPath;
    // The system's paths end before 260 characters; a longer one would be cut or refused by
    // some calls and not by others.
    if (targetPath.size() >= kMaxPath) return false;

    // An existing file is never overwritten: equal bare names from two folders give the first
    // one's file, and a leftover of an earlier attempt counts as done.
    if (PathExists(targetPath.c_str())) {
        target = targetPath;
        return true;
    }
    if (!CreateFoldersOfPath(targetPath.c_str())) return false;

    const bool zipped = (entry.storage & 1) != 0;
    TemporaryFile archive;
    std::string outputPath = targetPath;
    if (zipped) {
        char temporary[kMaxPath];
        MakeTempFile(temporary, "qvb");
        if (temporary[0] == '\0') return false;
        archive.Take(temporary);
        outputPath = temporary;
    }

    // The whole payload in one read and one write. A short read fails the item before the
    // output is made, so no byte that was not read is ever written.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[std::size_t(length) + 1]);
    if (!buffer) return false;
    if (length > 0 && platform::ReadFile(handle, buffer.get(), length) != static_cast<std::int64_t>(length))
        return false;

    {
        platform::File output(outputPath, platform::OpenMode::CreateAlways);
        if (!output.IsOpen()) return false;
        if (length > 0 &&
            platform::WriteFile(output.Get(), buffer.get(), length) != static_cast<std::int64_t>(length))
            return false;
    }
    buffer.reset();
    // Set after the handle is closed, since the time is set through a handle of its own. For an
    // archive this times the temporary file only; the unpacked file takes the member's time.
    platform::SetLastWriteTimeDos(outputPath, entry.fileTime);
    target = targetPath;

    if (zipped) {
        std::string destination;
        if (!GetDriveAndFolder(targetPath, destination)) {
            // A working folder on a network path has no drive: the target's own folder serves.
            destination = targetPath.substr(0, targetPath.find_last_of('\\') + 1);
        }
        // Members lose their stored folders and replace a file of the same name; the result
        // changes nothing, since whatever was unpacked stays either way.
        ExtractZipFile(archive.Path().c_str(), destination.c_str(), false, true, nameCodePage);
    }
    return true;
}

void TFileContainer::RunExtractionPass() {
    const int count = unpackList.Count();
    for (int i = 0; i < count; ++i) {
        std::string target;
        ExtractItem(unpackList.At(i), target);
        if (registeredProgressBar != nullptr) {
            registeredProgressBar->SetPosition((i + 1) * 100 / count);
            registeredProgressBar->Repaint();
        }
    }
}

int ExtractUnlistedItems(TFileContainer& container) {
    int failed = 0;
    const int count = container.entries.Count();
    for (int rank = 0; rank < count; ++rank) {
        TFileContainerTreeEntry entry;
        if (!container.entries.GetAt(rank, &entry)) continue;
        bool listed = false;
        for (int i = 0; i < container.unpackList.Count() && !listed; ++i)
            listed = platform::CompareTextNoCase(TrimSpaces(container.unpackList.At(i)).c_str(), entry.path) == 0;
        if (listed) continue;
        std::string target;
        if (!container.ExtractItem(entry.path, target)) ++failed;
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
