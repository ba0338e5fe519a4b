#include "package/package_writer.h"

#include <cstring>
#include <limits>

#include "package/directory_block.h"
#include "platform/files.h"

namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

bool FitsText(const std::string& text) {
    return text.size() < kRecordTextSize && text.find('\0') == std::string::npos;
}

bool FitsString(const std::string& text) {
    return text.size() <= std::numeric_limits<std::uint16_t>::max() && text.find('\0') == std::string::npos;
}

void AppendU32(std::string& out, std::uint32_t value) {
    unsigned char bytes[4];
    StoreU32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

bool LuggageFits(const std::vector<TLuggageInfo>& list) {
    for (const TLuggageInfo& info : list)
        if (std::memchr(info.path, 0, kRecordTextSize) == nullptr ||
            std::memchr(info.location, 0, kRecordTextSize) == nullptr)
            return false;
    return list.size() <= kMaxOffset;
}

}  // namespace

bool BuildPackage(const TPackageContents& contents, std::string& bytes) {
    if (!FitsString(contents.runtimePath) || !FitsString(contents.contentPath)) return false;
    for (const std::string& name : contents.unpackNames)
        if (!FitsString(name)) return false;
    for (const TPackageItem& item : contents.items)
        if (!FitsText(item.path) || !FitsText(item.altPath) || item.payload.size() > kMaxOffset) return false;
    if (!LuggageFits(contents.luggageFiles) || !LuggageFits(contents.luggageFolders)) return false;
    if (contents.unpackNames.size() > kMaxOffset || contents.items.size() > kMaxOffset) return false;

    // Where everything goes, before a byte is copied: the directory's offset must fit the
    // trailer, each item's offset its entry.
    std::uint64_t at = contents.programImage.size();
    TDirectoryBlock directory;
    directory.packageFlags = contents.packageFlags;
    directory.runtimePath = contents.runtimePath;
    directory.contentPath = contents.contentPath;
    directory.unpackNames = contents.unpackNames;
    directory.luggageFiles = contents.luggageFiles;
    directory.luggageFolders = contents.luggageFolders;
    std::vector<TFileContainerTreeEntry>& entries = directory.entries;
    entries.resize(contents.items.size());
    for (std::size_t i = 0; i < contents.items.size(); ++i) {
        const TPackageItem& item = contents.items[i];
        if (at > kMaxOffset) return false;
        TFileContainerTreeEntry& entry = entries[i];
        SetRecordText(entry.path, item.path.c_str());
        SetRecordText(entry.altPath, item.altPath.c_str());
        entry.offset = static_cast<std::uint32_t>(at);
        entry.length = static_cast<std::uint32_t>(item.payload.size());
        entry.auxValue = item.auxValue;
        entry.placement = item.placement;
        entry.storage = item.storage;
        entry.fileTime = item.fileTime;
        if (contents.sealEntries) entry.seal = TEntrySeal::Of(ContinuePayloadCrc(0, item.payload.data(), item.payload.size()));
        at += kItemPrefixSize + item.payload.size();
    }
    // The directory starts there, or up to kTitleAlignment - 1 zero bytes later.
    if (at + (contents.alignTitle ? kTitleAlignment - 1 : 0) > kMaxOffset) return false;

    std::string out;
    out.reserve(static_cast<std::size_t>(at) + 64 +
                entries.size() * TFileContainerTreeEntry::kStoredSize +
                (contents.luggageFiles.size() + contents.luggageFolders.size()) * TLuggageInfo::kStoredSize);
    out += contents.programImage;
    for (const TPackageItem& item : contents.items) {
        AppendU32(out, static_cast<std::uint32_t>(item.payload.size()));
        out += item.payload;
    }

    AppendDirectoryBlock(directory, at, out, contents.alignTitle);

    bytes = std::move(out);
    return true;
}

bool WritePackageFile(const std::string& path, const TPackageContents& contents) {
    std::string bytes;
    if (!BuildPackage(contents, bytes)) return false;
    bool written = false;
    {
        platform::File file(path, platform::OpenMode::CreateAlways);
        if (!file.IsOpen()) return false;
        written = platform::WriteAll(file.Get(), bytes.data(), bytes.size());
    }
    if (!written) platform::DeleteFile(path);
    return written;
}
