#include "package/directory_block.h"

#include <algorithm>

#include "base/windows_names.h"
#include "platform/ascii_case.h"

namespace {

void AppendU32(std::string& out, std::uint32_t value) {
    unsigned char bytes[4];
    StoreU32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void AppendString(std::string& out, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    unsigned char bytes[2];
    StoreU16(bytes, static_cast<std::uint16_t>(length));
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    out.append(text, 0, length);
}

// Sorts pointers rather than the records themselves: an entry is over half a kilobyte.
template <typename Record>
void AppendSortedRecords(std::string& out, const std::vector<Record>& records) {
    std::vector<const Record*> order;
    order.reserve(records.size());
    for (const Record& record : records) order.push_back(&record);
    std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) {
        return CompareDirectoryKeys(a->path, b->path) < 0;
    });
    AppendU32(out, static_cast<std::uint32_t>(records.size()));
    unsigned char bytes[Record::kStoredSize];
    for (const Record* record : order) {
        record->Encode(bytes);
        out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
}

}  // namespace

int CompareDirectoryKeys(const char* a, const char* b) {
    return platform::CompareTerminatedIgnoringAsciiCase(a != nullptr ? a : "", b != nullptr ? b : "");
}

std::uint64_t AppendDirectoryBlock(const TDirectoryBlock& directory, std::uint64_t recordsEnd, std::string& out,
                                   bool alignTitle) {
    std::string block;
    AppendU32(block, kPackageMagic);
    block += static_cast<char>(directory.packageFlags);
    AppendString(block, directory.runtimePath);
    AppendString(block, directory.contentPath);
    AppendU32(block, static_cast<std::uint32_t>(directory.unpackNames.size()));
    for (const std::string& name : directory.unpackNames) AppendString(block, name);
    AppendSortedRecords(block, directory.entries);
    AppendSortedRecords(block, directory.luggageFiles);
    AppendSortedRecords(block, directory.luggageFolders);
    std::size_t padding = 0;
    if (alignTitle) {
        const std::uint64_t length = recordsEnd + block.size() + kTrailerSize;
        padding = static_cast<std::size_t>((kTitleAlignment - length % kTitleAlignment) % kTitleAlignment);
    }
    const std::uint64_t directoryOffset = recordsEnd + padding;
    out.append(padding, '\0');
    out += block;
    AppendU32(out, static_cast<std::uint32_t>(directoryOffset));
    return directoryOffset;
}
