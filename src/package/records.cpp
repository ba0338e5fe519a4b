#include "package/records.h"

#include <cstring>

namespace {

// Offsets of the stored entry.
constexpr std::size_t kPathAt = 0;
constexpr std::size_t kAltPathAt = 260;
constexpr std::size_t kOffsetAt = 520;
constexpr std::size_t kLengthAt = 524;
constexpr std::size_t kReserved1At = 528;
constexpr std::size_t kReserved2At = 532;
constexpr std::size_t kAuxValueAt = 536;
constexpr std::size_t kPlacementAt = 540;
constexpr std::size_t kStorageAt = 544;
constexpr std::size_t kFileTimeAt = 545;
static_assert(kFileTimeAt + 4 == TFileContainerTreeEntry::kStoredSize);

// Offsets of the stored luggage record.
constexpr std::size_t kLocationAt = 260;
static_assert(kLocationAt + kRecordTextSize == TLuggageInfo::kStoredSize);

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

}  // namespace

std::uint16_t LoadU16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LoadU32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void StoreU16(unsigned char* bytes, std::uint16_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

void StoreU32(unsigned char* bytes, std::uint32_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

bool SetRecordText(char (&field)[kRecordTextSize], const char* text) {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    const std::size_t kept = length < kRecordTextSize ? length : kRecordTextSize - 1;
    if (kept > 0) std::memcpy(field, text, kept);
    std::memset(field + kept, 0, kRecordTextSize - kept);
    return kept == length;
}

void TFileContainerTreeEntry::Decode(const unsigned char* bytes) {
    DecodeText(bytes + kPathAt, path);
    DecodeText(bytes + kAltPathAt, altPath);
    offset = LoadU32(bytes + kOffsetAt);
    length = LoadU32(bytes + kLengthAt);
    reserved1 = LoadU32(bytes + kReserved1At);
    reserved2 = LoadU32(bytes + kReserved2At);
    auxValue = LoadU32(bytes + kAuxValueAt);
    placement = LoadU32(bytes + kPlacementAt);
    storage = bytes[kStorageAt];
    fileTime = LoadU32(bytes + kFileTimeAt);
}

void TFileContainerTreeEntry::Encode(unsigned char* bytes) const {
    EncodeText(bytes + kPathAt, path);
    EncodeText(bytes + kAltPathAt, altPath);
    StoreU32(bytes + kOffsetAt, offset);
    StoreU32(bytes + kLengthAt, length);
    StoreU32(bytes + kReserved1At, reserved1);
    StoreU32(bytes + kReserved2At, reserved2);
    StoreU32(bytes + kAuxValueAt, auxValue);
    StoreU32(bytes + kPlacementAt, placement);
    bytes[kStorageAt] = storage;
    StoreU32(bytes + kFileTimeAt, fileTime);
}

void TLuggageInfo::Decode(const unsigned char* bytes) {
    DecodeText(bytes + kPathAt, path);
    DecodeText(bytes + kLocationAt, location);
}

void TLuggageInfo::Encode(unsigned char* bytes) const {
    EncodeText(bytes + kPathAt, path);
    EncodeText(bytes + kLocationAt, location);
}
