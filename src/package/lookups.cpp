#include "package/lookups.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/path_helpers.h"
#include "base/string_lists.h"
#include "package/file_container.h"
#include "package/pe_image.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Only the blank counts: a tab or a line break inside a stored name is part of it.
std::string TrimBlanks(const char* text) {
    const std::string s(text);
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Lowered(std::string text) {
    platform::FoldToLower(text.data(), text.size());
    return text;
}

// The folder an entry lies in, as the listing compares it: drive and folder part, lower case,
// one trailing backslash. "" for a stored path without a drive, which no key can be part of.
std::string FolderTextOf(const char* path) {
    std::string folder;
    if (!GetDriveAndFolder(Lowered(path), folder)) return std::string();
    AddTrailingBackslash(folder);
    return folder;
}

bool Accepts(int filter, bool direct, bool picture) {
    switch (filter) {
        case kListDirect:
            return direct;
        case kListDirectPictures:
            return direct && picture;
        case kListPicturesBelow:
            return picture;
        default:  // kListBelow, and whatever else a caller passes
            return true;
    }
}

}  // namespace

bool IsPictureName(const char* path) {
    if (path == nullptr) return false;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return false;
    std::string extension(dot);
    platform::FoldToUpper(extension.data(), extension.size());
    static const char* const kPictures[] = {".ICO", ".WMF", ".EMF", ".BMP", ".DIB", ".PCX",
                                            ".TGA", ".GIF", ".TIF", ".PCD", ".PNG"};
    for (const char* picture : kPictures)
        if (extension == picture) return true;
    return false;
}

bool TFileContainer::OpenPackage(const std::string& packagePath) {
    return UnpackAndLaunch(false, packagePath, 0);
}

bool TFileContainer::FindLuggage(const char* name, bool isFolder, std::string& result) {
    if (name == nullptr || *name == '\0') return false;
    std::string key = TrimBlanks(name);
    if (key.empty()) return false;
    if (isFolder) {
        std::string folder;
        if (!GetDriveAndFolder(key, folder)) return false;
        AddTrailingBackslash(folder);
        key = folder;
    }
    // A key the 260-byte record fields cannot hold matches no record; cutting it to fit would
    // find another file's record.
    if (key.size() >= kRecordTextSize) return false;

    TLuggageInfo found;
    MTREE<TLuggageInfo>& tree = isFolder ? luggageFolders : luggageFiles;
    if (!tree.FindKey(key.c_str(), 0, &found)) return false;

    const char* location = found.location;
    // The drive root stands for the package's folder; the drive letter itself is never looked at.
    if (std::strlen(location) >= 3 && location[1] == ':' && location[2] == '\\') location += 3;
    result = packageFolder + location;
    return true;
}

bool TFileContainer::LocateItem(const char* name, bool isFolder, TUSStrings* list, int filter,
                                std::string* storedName) {
    if (storedName != nullptr) *storedName = name != nullptr ? name : "";

    std::string beside;
    if (FindLuggage(name, isFolder, beside)) {
        // Luggage lies beside the package, not in it: the caller opens it there.
        if (storedName != nullptr) *storedName = beside;
        return false;
    }
    if (name == nullptr || *name == '\0' || handle == platform::kNoFile) return false;

    std::string key = TrimBlanks(name);
    if (key.empty()) return false;
    if (isFolder) AddTrailingBackslash(key);
    if (key.size() >= kRecordTextSize) return false;

    if (isFolder && list != nullptr) {
        const std::string lowerKey = Lowered(key);
        const int count = entries.Count();
        for (int rank = 0; rank < count; ++rank) {
            TFileContainerTreeEntry entry;
            if (!entries.GetAt(rank, &entry)) continue;
            const std::string folder = FolderTextOf(entry.path);
            if (folder.find(lowerKey) == std::string::npos) continue;
            if (Accepts(filter, folder == lowerKey, IsPictureName(entry.path))) list->Add(entry.path);
        }
        return list->Count() > 0;
    }

    TFileContainerTreeEntry entry;
    if (!entries.FindKey(key.c_str(), 0, &entry)) return false;
    if (storedName != nullptr) *storedName = entry.altPath[0] != '\0' ? entry.altPath : entry.path;

    currentLength = 0;
    currentEntry = entry;
    // The offset and the prefix come from the package, which is outside input: the whole
    // record has to lie within the file, or a caller reading currentLength bytes would run
    // past its end. In a signed title the file ends with the certificate table, which is no
    // part of the package.
    const std::int64_t fileSize = PackageEndOf(handle);
    if (fileSize < 4 || static_cast<std::int64_t>(entry.offset) > fileSize - 4) return false;
    if (platform::SeekFile(handle, entry.offset, platform::SeekOrigin::Begin) != entry.offset) return false;
    unsigned char prefix[4] = {};
    if (platform::ReadFile(handle, prefix, sizeof prefix) != 4) return false;
    const std::uint32_t length = LoadU32(prefix);
    if (static_cast<std::int64_t>(length) > fileSize - 4 - static_cast<std::int64_t>(entry.offset)) return false;
    currentLength = length;
    return true;
}
