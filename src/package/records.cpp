#include "package/records.h"

#include <array>
#include <cstring>
#include <string_view>

#include <zlib.h>

namespace {

// The text up to its NUL, or its first 259 characters when it has none; the rest of the
// field is zero so that two records with the same texts are the same bytes.
void DecodeText(const unsigned char* bytes, char (&field)[kRecordTextSize]) {
    const void* nul = std::memchr(bytes, 0, kRecordTextSize - 1);
    const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes)
                                              : kRecordTextSize - 1;
    std::memcpy(field, bytes, length);
    std::memset(field + length, 0, kRecordTextSize - length);
}

void EncodeText(unsigned char* bytes, const char (&field)[kRecordTextSize]) {
    const void* nul = std::memchr(field, 0, kRecordTextSize - 1);
    const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field)
                                              : kRecordTextSize - 1;
    std::memcpy(bytes, field, length);
    std::memset(bytes + length, 0, kRecordTextSize - length);
}

// Where a seal lies in a text field at fieldAt: the first tag from which a whole seal fits in
// the field, or npos. Searched in the whole field rather than only after the NUL, so that a
// damaged NUL, which makes the text run into the seal, is caught by the seal's check.
std::size_t FindSeal(const unsigned char* entryBytes, std::size_t fieldAt) {
    const unsigned char* field = entryBytes + fieldAt;
    const std::size_t last = kRecordTextSize - kSealSize;
    for (std::size_t at = 0; at <= last; ++at) {
        const void* hit = std::memchr(field + at, kSealTag[0], last + 1 - at);
        if (hit == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - field);
        if (std::memcmp(field + at, kSealTag, sizeof kSealTag) == 0) return fieldAt + at;
    }
    return std::string_view::npos;
}

// The CRC-32 of zlib (the reflected polynomial 0xEDB88320) is linear in its register: a zero
// byte multiplies the register by x^8 modulo the polynomial. An entry is mostly zero bytes
// after its texts, so its CRC takes each long run of zeros in one multiplication by x^(8n)
// instead of n steps of a byte each; checking the seals of 10^5 entries took a fifth of a list.
constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;

// a times b modulo the polynomial, both with the coefficient of x^0 in bit 31.
std::uint32_t CrcMultiply(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (int i = 31; i >= 0; --i) {
        product ^= b & (0u - ((a >> i) & 1u));
        b = (b >> 1) ^ (kCrcPolynomial & (0u - (b & 1u)));
    }
    return product;
}

// x^(8 count) modulo the polynomial, for the runs an entry can hold.
std::uint32_t CrcZeroBytes(std::size_t count) {
    static const auto powers = [] {
        std::array<std::uint32_t, kEntryStoredSize + 1> table{};
        table[0] = 1u << 31;  // x^0
        for (std::size_t n = 1; n < table.size(); ++n) table[n] = CrcMultiply(table[n - 1], 1u << (31 - 8));
        return table;
    }();
    return powers[count];
}

// zlib's CRC-32 of an entry's bytes, continued from crc: the runs of at least four zero words
// by multiplication, everything else through zlib.
std::uint32_t SparseCrc(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    constexpr std::size_t kLongRun = 4 * kWord;
    std::size_t taken = 0;  // bytes in crc so far
    std::size_t at = 0;
    while (at + kWord <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, kWord);
        if (word != 0) {
            at += kWord;
            continue;
        }
        std::size_t end = at + kWord;
        for (; end + kWord <= size; end += kWord) {
            std::memcpy(&word, bytes + end, kWord);
            if (word != 0) break;
        }
        if (end - at >= kLongRun) {
            crc = ContinuePayloadCrc(crc, bytes + taken, at - taken);
            // The register is the CRC inverted, before and after.
            crc = ~CrcMultiply(CrcZeroBytes(end - at), ~crc);
            taken = end;
        }
        at = end;
    }
    return ContinuePayloadCrc(crc, bytes + taken, size - taken);
}

std::uint32_t EntryCrc(const unsigned char* entryBytes, std::size_t sealAt) {
    unsigned char copy[kEntryStoredSize];
    std::memcpy(copy, entryBytes, kEntryStoredSize);
    StoreU32(copy + sealAt + kSealEntryCrcAt, 0);
    return SparseCrc(0, copy, kEntryStoredSize);
}

}  // namespace

std::uint32_t ContinuePayloadCrc(std::uint32_t crc, const void* bytes, std::size_t count) {
    uLong value = crc;
    const Bytef* at = static_cast<const Bytef*>(bytes);
    // zlib takes an unsigned int at a time.
    while (count > 0) {
        const uInt step = static_cast<uInt>(count < 0x40000000u ? count : 0x40000000u);
        value = crc32(value, at, step);
        at += step;
        count -= step;
    }
    return static_cast<std::uint32_t>(value);
}

TEntrySeal ReadEntrySeal(const unsigned char* entryBytes) {
    std::size_t at = FindSeal(entryBytes, kEntryPathAt);
    if (at == std::string_view::npos) at = FindSeal(entryBytes, kEntryAltPathAt);
    if (at == std::string_view::npos || entryBytes[at + kSealVersionAt] != kSealVersion) return TEntrySeal();
    if (LoadU32(entryBytes + at + kSealEntryCrcAt) != EntryCrc(entryBytes, at))
        return {TEntrySeal::State::Broken, 0};
    return TEntrySeal::Of(LoadU32(entryBytes + at + kSealPayloadCrcAt));
}

bool WriteEntrySeal(unsigned char* entryBytes, std::uint32_t payloadCrc) {
    std::size_t at = std::string_view::npos;
    for (const std::size_t fieldAt : {kEntryPathAt, kEntryAltPathAt}) {
        const void* nul = std::memchr(entryBytes + fieldAt, 0, kRecordTextSize);
        if (nul == nullptr) continue;
        const std::size_t after = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - entryBytes) + 1;
        if (after + kSealSize <= fieldAt + kRecordTextSize) {
            at = after;
            break;
        }
    }
    if (at == std::string_view::npos) return false;
    std::memcpy(entryBytes + at, kSealTag, sizeof kSealTag);
    entryBytes[at + kSealVersionAt] = kSealVersion;
    StoreU32(entryBytes + at + kSealPayloadCrcAt, payloadCrc);
    StoreU32(entryBytes + at + kSealEntryCrcAt, EntryCrc(entryBytes, at));
    return true;
}

bool SetRecordText(char (&field)[kRecordTextSize], const char* text) {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    const std::size_t kept = length < kRecordTextSize ? length : kRecordTextSize - 1;
    if (kept > 0) std::memcpy(field, text, kept);
    std::memset(field + kept, 0, kRecordTextSize - kept);
    return kept == length;
}

void TFileContainerTreeEntry::Decode(const unsigned char* bytes, bool readSeal) {
    DecodeText(bytes + kEntryPathAt, path);
    DecodeText(bytes + kEntryAltPathAt, altPath);
    offset = LoadU32(bytes + kEntryOffsetAt);
    length = LoadU32(bytes + kEntryLengthAt);
    reserved1 = LoadU32(bytes + kEntryReserved1At);
    reserved2 = LoadU32(bytes + kEntryReserved2At);
    auxValue = LoadU32(bytes + kEntryAuxValueAt);
    placement = LoadU32(bytes + kEntryPlacementAt);
    storage = bytes[kEntryStorageAt];
    fileTime = LoadU32(bytes + kEntryFileTimeAt);
    seal = readSeal ? ReadEntrySeal(bytes) : TEntrySeal();
}

void TFileContainerTreeEntry::Encode(unsigned char* bytes) const {
    EncodeText(bytes + kEntryPathAt, path);
    EncodeText(bytes + kEntryAltPathAt, altPath);
    StoreU32(bytes + kEntryOffsetAt, offset);
    StoreU32(bytes + kEntryLengthAt, length);
    StoreU32(bytes + kEntryReserved1At, reserved1);
    StoreU32(bytes + kEntryReserved2At, reserved2);
    StoreU32(bytes + kEntryAuxValueAt, auxValue);
    StoreU32(bytes + kEntryPlacementAt, placement);
    bytes[kEntryStorageAt] = storage;
    StoreU32(bytes + kEntryFileTimeAt, fileTime);
    if (seal.state == TEntrySeal::State::Sound) WriteEntrySeal(bytes, seal.payloadCrc);
}

void TLuggageInfo::Decode(const unsigned char* bytes) {
    DecodeText(bytes + kLuggagePathAt, path);
    DecodeText(bytes + kLuggageLocationAt, location);
}

void TLuggageInfo::Encode(unsigned char* bytes) const {
    EncodeText(bytes + kLuggagePathAt, path);
    EncodeText(bytes + kLuggageLocationAt, location);
}

bool TTreeSlot<TFileContainerTreeEntry>::Store(TEntrySlot& slot, const TFileContainerTreeEntry& entry,
                                               TTreeTexts& texts) {
    const void* pathNul = std::memchr(entry.path, 0, kRecordTextSize - 1);
    const std::size_t pathLength = pathNul != nullptr
                                       ? static_cast<std::size_t>(static_cast<const char*>(pathNul) - entry.path)
                                       : kRecordTextSize - 1;
    const void* altNul = std::memchr(entry.altPath, 0, kRecordTextSize);
    const std::size_t altLength = altNul != nullptr
                                      ? static_cast<std::size_t>(static_cast<const char*>(altNul) - entry.altPath)
                                      : kRecordTextSize;
    char* text = texts.Allocate(pathLength + 1 + altLength + 1);
    if (text == nullptr) return false;
    std::memcpy(text, entry.path, pathLength);
    text[pathLength] = '\0';
    std::memcpy(text + pathLength + 1, entry.altPath, altLength);
    text[pathLength + 1 + altLength] = '\0';
    slot.path = text;
    slot.offset = entry.offset;
    slot.length = entry.length;
    slot.reserved1 = entry.reserved1;
    slot.reserved2 = entry.reserved2;
    slot.auxValue = entry.auxValue;
    slot.placement = entry.placement;
    slot.fileTime = entry.fileTime;
    slot.payloadCrc = entry.seal.payloadCrc;
    slot.altPathLength = static_cast<std::uint16_t>(altLength);
    slot.storage = entry.storage;
    slot.sealState = static_cast<std::uint8_t>(entry.seal.state);
    return true;
}

void TTreeSlot<TFileContainerTreeEntry>::Load(const TEntrySlot& slot, TFileContainerTreeEntry& entry) {
    const std::size_t pathLength = std::strlen(slot.path);
    std::memcpy(entry.path, slot.path, pathLength);
    std::memset(entry.path + pathLength, 0, kRecordTextSize - pathLength);
    const std::size_t altLength = slot.altPathLength;
    std::memcpy(entry.altPath, slot.path + pathLength + 1, altLength);
    std::memset(entry.altPath + altLength, 0, kRecordTextSize - altLength);
    entry.offset = slot.offset;
    entry.length = slot.length;
    entry.reserved1 = slot.reserved1;
    entry.reserved2 = slot.reserved2;
    entry.auxValue = slot.auxValue;
    entry.placement = slot.placement;
    entry.storage = slot.storage;
    entry.fileTime = slot.fileTime;
    entry.seal.state = static_cast<TEntrySeal::State>(slot.sealState);
    entry.seal.payloadCrc = slot.payloadCrc;
}
