#include "title_directory.h"

#include <algorithm>

namespace qvbpack {

namespace {

constexpr std::uint32_t kMagic = 666999;

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

void PutU32(std::vector<unsigned char>& out, std::uint32_t value) {
    unsigned char bytes[4];
    StoreU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Stored strings are at most 65535 bytes; the build's names are checked to 259 long before.
void PutString(std::vector<unsigned char>& out, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    unsigned char bytes[2];
    StoreU16(bytes, static_cast<std::uint16_t>(length));
    out.insert(out.end(), bytes, bytes + 2);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

template <typename Record>
void PutRecords(std::vector<unsigned char>& out, std::vector<Record> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return CompareKeys(a.path, b.path) < 0; });
    PutU32(out, static_cast<std::uint32_t>(records.size()));
    for (const Record& record : records) {
        const std::size_t at = out.size();
        out.resize(at + Record::kStoredSize);
        record.Encode(out.data() + at);
    }
}

}  // namespace

int CompareKeys(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = Fold(static_cast<unsigned char>(*a));
        const unsigned char y = Fold(static_cast<unsigned char>(*b));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

void EncodeDirectory(const TitleDirectory& directory, std::uint32_t directoryOffset, std::vector<unsigned char>& out) {
    const std::size_t start = out.size();
    PutU32(out, kMagic);
    out.push_back(directory.packageFlags);
    PutString(out, directory.runtimePath);
    PutString(out, directory.contentPath);
    PutU32(out, static_cast<std::uint32_t>(directory.unpackNames.size()));
    for (const std::string& name : directory.unpackNames) PutString(out, name);
    PutRecords(out, directory.entries);
    PutRecords(out, directory.luggageFiles);
    PutRecords(out, directory.luggageFolders);
    // Zeros up to a title length that is a multiple of 8: a signing tool then appends its
    // certificate table right behind the trailer, and the trailer stays the last 4 bytes
    // before the table. Every reader steps over bytes between the directory and the trailer.
    const std::uint64_t titleLength = std::uint64_t{directoryOffset} + (out.size() - start) + 4;
    out.insert(out.end(), static_cast<std::size_t>((kTitleAlignment - titleLength % kTitleAlignment) % kTitleAlignment), 0);
    PutU32(out, directoryOffset);
}

}  // namespace qvbpack
