// The two record types of the package directory, as they are held in memory and as they are
// stored in the file.
//
// In the file both are byte-packed and little-endian; in memory they are plain structures with
// their natural alignment. Decode and Encode convert between the two field by field at the
// stored offsets, so neither the host's byte order nor its padding ever reaches the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/mtree.h"
#include "package/package_format.h"

// What an entry's seal (package_format.h) says of the entry and its payload.
struct TEntrySeal {
    enum class State {
        None,    // no seal: another writer, an older title, a seal of a later version
        Sound,   // the seal matches the entry's stored bytes; payloadCrc is the payload's
        Broken,  // a seal whose check does not match the entry: the entry was damaged
    };
    State state = State::None;
    std::uint32_t payloadCrc = 0;

    // The seal a writer asks Encode to write for a payload of that CRC.
    static TEntrySeal Of(std::uint32_t payloadCrc) { return {State::Sound, payloadCrc}; }
};

// The seal in an entry's kEntryStoredSize stored bytes, checked against them.
TEntrySeal ReadEntrySeal(const unsigned char* entryBytes);
// Writes a seal of payloadCrc into the stored entry, after its path's NUL or, when the path
// leaves no room, after its altPath's; the entry's other bytes must be final, since the seal
// checks them. False, with nothing written, when neither field has room.
bool WriteEntrySeal(unsigned char* entryBytes, std::uint32_t payloadCrc);
// zlib's CRC-32 of a payload, continued over count more bytes; 0 starts it.
std::uint32_t ContinuePayloadCrc(std::uint32_t crc, const void* bytes, std::size_t count);

// One stored item.
struct TFileContainerTreeEntry {
    static constexpr std::size_t kStoredSize = kEntryStoredSize;
    static constexpr std::size_t kStoredKeyAt = kEntryPathAt;  // where the stored path begins

    // The item's name: the absolute path its file had on the build machine. Key of the tree.
    char path[kRecordTextSize] = {};
    // A second name; when not empty it replaces path as the item's name outside the package.
    char altPath[kRecordTextSize] = {};
    std::uint32_t offset = 0;     // absolute file offset of the item record (its length prefix)
    std::uint32_t length = 0;     // payload length, equal to the record's prefix
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t auxValue = kDefaultAuxValue;
    std::uint32_t placement = 0;  // kPlacementBareName: unpack under the bare file name
    std::uint8_t storage = 0;     // kStorageZipped: the payload is a one-member ZIP archive
    std::uint32_t fileTime = 0;   // last-write time as local MS-DOS date (high) and time (low)
    // Not a field of its own: kept in the bytes after a text's NUL, where other readers see
    // nothing.
    TEntrySeal seal;

    // Reads kStoredSize bytes. A text field without a NUL is cut to its first 259 characters;
    // the bytes after a text's NUL are dropped (they are zero in memory), but a seal there is
    // read and checked into seal; without readSeal (a reader that shows no seals) it is not
    // looked at, and seal stays None.
    void Decode(const unsigned char* bytes, bool readSeal = true);
    // Writes kStoredSize bytes; the bytes after each text's NUL are zero, but for the seal of a
    // sound seal's payloadCrc when a text field has room for it.
    void Encode(unsigned char* bytes) const;
};

// An entry as a tree of entries holds it: its values, and its two texts back to back in the
// tree's text store. A directory of 10^5 entries names most items by a path of a few dozen
// characters and leaves altPath empty, so the 520 bytes of the two fixed fields would be
// nearly all zeros; held this way an entry takes about a tenth. The seal is kept as it was read
// (checked when the entry was decoded), and the entry given back is the one that was put in:
// its texts up to their NULs, zero after them, a field without a NUL as it was (the key cut to
// its first 259 characters, as every tree cuts it).
struct TEntrySlot {
    const char* path;   // NUL-terminated; altPath follows its NUL
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t reserved1;
    std::uint32_t reserved2;
    std::uint32_t auxValue;
    std::uint32_t placement;
    std::uint32_t fileTime;
    std::uint32_t payloadCrc;
    std::uint16_t altPathLength;  // up to 260: an altPath without its NUL fills the field
    std::uint8_t storage;
    std::uint8_t sealState;

    const char* AltPath() const { return path + std::char_traits<char>::length(path) + 1; }
};

template <>
struct TTreeSlot<TFileContainerTreeEntry> {
    using Slot = TEntrySlot;
    static const char* KeyOf(const Slot& slot) { return slot.path; }
    static bool Store(Slot& slot, const TFileContainerTreeEntry& entry, TTreeTexts& texts);
    static void Load(const Slot& slot, TFileContainerTreeEntry& entry);
};

// One file or folder that travels beside the package.
struct TLuggageInfo {
    static constexpr std::size_t kStoredSize = kLuggageStoredSize;
    static constexpr std::size_t kStoredKeyAt = kLuggagePathAt;

    // The path the file or folder had on the build machine (a folder with a trailing
    // backslash). Key of the tree.
    char path[kRecordTextSize] = {};
    // Where it lies beside the package: a drive root standing for the package's own folder.
    char location[kRecordTextSize] = {};

    void Decode(const unsigned char* bytes);
    void Encode(unsigned char* bytes) const;
};

// Copies text into a record's text field: at most 259 characters, the rest zero. False when
// the text does not fit (the field then holds its first 259 characters).
bool SetRecordText(char (&field)[kRecordTextSize], const char* text);
