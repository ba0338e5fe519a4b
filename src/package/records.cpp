#include "package/records.h"

#include <cstring>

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

}  // namespace

bool SetRecordText(char (&field)[kRecordTextSize], const char* text) {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    const std::size_t kept = length < kRecordTextSize ? length : kRecordTextSize - 1;
    if (kept > 0) std::memcpy(field, text, kept);
    std::memset(field + kept, 0, kRecordTextSize - kept);
    return kept == length;
}

void TFileContainerTreeEntry::Decode(const unsigned char* bytes) {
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
}

void TLuggageInfo::Decode(const unsigned char* bytes) {
    DecodeText(bytes + kLuggagePathAt, path);
    DecodeText(bytes + kLuggageLocationAt, location);
}

void TLuggageInfo::Encode(unsigned char* bytes) const {
    EncodeText(bytes + kLuggagePathAt, path);
    EncodeText(bytes + kLuggageLocationAt, location);
}
