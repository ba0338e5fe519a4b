// The package's stored layout, in one place: the launcher's reader, the package reader library,
// the writer and qvbpack (build, list, verify) all take its numbers from here.
//
// A package sits behind the launcher's program image: item records, then the directory block,
// then a 4-byte trailer holding the directory block's absolute offset. An item record is a u32
// length and that many payload bytes. The directory block holds, without padding:
//   u32 magic (kPackageMagic), u8 flags, the runtime path, the content path (each a u16 length
//   and that many bytes), u32 count and that many unpack names (each a u16 length and bytes),
//   then three record lists, each a u32 count and that many fixed-size records: the entries
//   (kEntryStoredSize bytes each), the luggage files and the luggage folders (kLuggageStoredSize
//   bytes each).
// Every integer is little-endian; records are read and written field by field at the offsets
// below, never by laying a structure over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// First field of the directory block: 666999, 0x000A2D77.
inline constexpr std::uint32_t kPackageMagic = 666999;

// Bytes of the trailer and of an item record's length prefix.
inline constexpr std::size_t kTrailerSize = 4;

// qvbpack writes titles whose length is a multiple of this, with zero bytes between the last
// item record and the directory block (never between the block and the trailer): signing tools
// pad a file to it before they append the certificate table, so a title written so gets no
// padding.
inline constexpr std::size_t kTitleAlignment = 8;
inline constexpr std::size_t kItemPrefixSize = 4;

// Room of every text field of a record: at most 259 characters and a NUL.
inline constexpr std::size_t kRecordTextSize = 260;

// An entry, TFileContainerTreeEntry: one stored item.
inline constexpr std::size_t kEntryPathAt = 0;
inline constexpr std::size_t kEntryAltPathAt = 260;
inline constexpr std::size_t kEntryOffsetAt = 520;
inline constexpr std::size_t kEntryLengthAt = 524;
inline constexpr std::size_t kEntryReserved1At = 528;
inline constexpr std::size_t kEntryReserved2At = 532;
inline constexpr std::size_t kEntryAuxValueAt = 536;
inline constexpr std::size_t kEntryPlacementAt = 540;
inline constexpr std::size_t kEntryStorageAt = 544;  // one byte
inline constexpr std::size_t kEntryFileTimeAt = 545;
inline constexpr std::size_t kEntryStoredSize = 549;
static_assert(kEntryAltPathAt == kEntryPathAt + kRecordTextSize && kEntryOffsetAt == kEntryAltPathAt + kRecordTextSize);
static_assert(kEntryFileTimeAt == kEntryStorageAt + 1 && kEntryStoredSize == kEntryFileTimeAt + 4);

// The entry seal: a 13-byte block that qvbpack writes into the bytes of an entry's path field
// after the path's NUL (or, when the path leaves no room for it, after the altPath's NUL).
// Those bytes carry no meaning for a reader that stops at the NUL, so titles with a seal read
// as before everywhere; a reader that knows the seal checks with it that the entry and the
// record's payload are the bytes the writer wrote. Raw items have no check of their own
// otherwise, and a damaged entry (a flipped placement or storage bit, a changed name) would
// put intact bytes in the wrong place.
//   0  4 bytes  kSealTag
//   4  u8       kSealVersion
//   5  u32      CRC-32 (zlib's) of the record's payload, the length-prefix's N bytes
//   9  u32      CRC-32 of the entry's kEntryStoredSize stored bytes, these 4 taken as zero
// The tag begins with 0x1E, a control character that no Windows name holds, so no path runs
// into a tag, and a tag with the version is 5 fixed bytes that other writers' leftovers after
// a NUL will not happen to match. A tag with another version is a later seal and is ignored.
inline constexpr unsigned char kSealTag[4] = {0x1E, 'Q', 'V', 'S'};
inline constexpr std::uint8_t kSealVersion = 1;
inline constexpr std::size_t kSealVersionAt = 4;
inline constexpr std::size_t kSealPayloadCrcAt = 5;
inline constexpr std::size_t kSealEntryCrcAt = 9;
inline constexpr std::size_t kSealSize = 13;

// A luggage record, TLuggageInfo: one file or folder beside the package.
inline constexpr std::size_t kLuggagePathAt = 0;
inline constexpr std::size_t kLuggageLocationAt = 260;
inline constexpr std::size_t kLuggageStoredSize = 520;
static_assert(kLuggageStoredSize == kLuggageLocationAt + kRecordTextSize);

// The default of an entry's auxValue. No behaviour depends on the field; the packing step of
// the raw items leaves this value there.
inline constexpr std::uint32_t kDefaultAuxValue = 4000000;

// Bit 0 of an entry's storage byte: the payload is a one-member ZIP archive, unpacked on the
// way out; without it the payload is the item's bytes as they are (a raw item).
inline constexpr std::uint8_t kStorageZipped = 0x01;
// Bit 0 of an entry's placement: the item is unpacked under its bare file name directly into
// the working folder; without it, below its whole stored path there.
inline constexpr std::uint32_t kPlacementBareName = 0x01;

// For any record with the entry's storage and placement fields (the launcher's entry and
// qvbpack's bounded reading of it alike).
template <typename Entry>
bool IsZipped(const Entry& entry) {
    return (entry.storage & kStorageZipped) != 0;
}
template <typename Entry>
bool UnpacksByBareName(const Entry& entry) {
    return (entry.placement & kPlacementBareName) != 0;
}

// Little-endian integers at a byte position.
inline std::uint16_t LoadU16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t LoadU32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline void StoreU16(unsigned char* bytes, std::uint16_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline void StoreU32(unsigned char* bytes, std::uint32_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}
