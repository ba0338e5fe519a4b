// Why an item did not come out whole: a small value that travels from the failed system call
// or the unpacker, through the extractor and the extraction pass, to whoever reports it.
//
// The launcher shows none of it and logs nothing; it keeps the reasons for its own rule about
// the runtime's and the content file's items, and for tests. qvbpack prints them, in the same
// words its verify uses for the same damage: both take them from here.
#pragma once

#include <cstdint>
#include <string>

#include "unzip/unpack_damage.h"

enum class TItemFault {
    None,
    NotOpen,          // no open package, or no working folder to write into
    NoEntry,          // the name finds no entry
    UnsafeTarget,     // a target part of only dots and blanks, or a device name
    NoFileName,       // the target names a folder, not a file
    RootedTarget,     // the target starts at a root: a leading separator, or a drive without its backslash
    PathTooLong,      // the target path reaches 260 characters
    RecordOutside,    // the record's offset or its length prefix leave the package
    ReadPackage,      // a read of the package failed
    MakeFolders,      // a folder of the target could not be made
    CreateFile,       // the target could not be created
    WriteCutShort,    // a write of the target fell short
    NoMemory,         // the copy buffer could not be had
    Unpack,           // the unpacker gave up; unzipCode says why
    MemberDevice,     // the archive's member is named after a device
    OtherMember,      // the archive gave no file under the target's name
    LengthMismatch,   // the record's length prefix differs from the entry's length
    RecordOverlaps,   // the record reaches into the directory or into another record
    NotOneMember,     // a zipped record is not one member whose headers lie within it
    SealBroken,       // the entry's seal does not match the entry's bytes
    PayloadCrc,       // a raw item's bytes do not have the CRC its entry's seal gives
    Cancelled,        // the start was cancelled before the item began or while it was written
};

struct TItemFailure {
    TItemFault what = TItemFault::None;
    int unzipCode = 0;             // the unpacker's result, for Unpack (0 otherwise)
    // The system's code, captured right after the call that failed; 0 when no system call
    // failed (a refusal, a damage the unpacker found), and then no system text is shown.
    std::uint32_t systemError = 0;
    std::string file;              // the file concerned: the target, or the package
    std::uint64_t offset = 0;      // for RecordOutside: the record's offset
    std::uint64_t packageEnd = 0;  // for RecordOutside: where the package ends
    // For LengthMismatch: the record's prefix and the entry's length. For RecordOverlaps: the
    // record's offset in offset, and where the directory or the other record begins in other.
    std::uint32_t prefixLength = 0;
    std::uint32_t entryLength = 0;
    std::uint64_t other = 0;
    bool otherIsDirectory = false;
    // For PayloadCrc: the CRC of the bytes read, and the seal's.
    std::uint32_t crc = 0;
    std::uint32_t expectedCrc = 0;
    TUnpackDamage damage;          // for Unpack: what the unpacker's check of the bytes found

    bool Failed() const { return what != TItemFault::None; }
};

// The words for a kind of fault, without details ("has no entry", "CRC mismatch" is an
// unpacker's code, see UnzipCodeWords). For the refusals of the item plan these are the words
// the plan gives as its refusal.
const char* FaultWords(TItemFault what);

// The unpacker's result code in words: "CRC mismatch" for UNZ_CRCERROR, "member data is not a
// valid deflate stream" for a data error of the inflater, and so on; the words verify uses for
// the same damage of a stored archive.
std::string UnzipCodeWords(int code);

// The words for a member whose stream ended before its header's size, and for bytes whose CRC is
// not the header's: "stream ends after 166983 of 168894 bytes", "CRC mismatch: CRC 0x0A1B2C3D
// want 0x4E5F6071". verify says the same for the same damage.
std::string ShortStreamWords(std::uint64_t written, std::uint64_t expected);
std::string CrcMismatchWords(std::uint32_t crc, std::uint32_t expectedCrc);

// The whole reason, one line, without the item's name: the kind's words, the unpacker's code
// in words, the details the kind carries, and, only when a system call failed, the system's own
// text in parentheses.
std::string DescribeFailure(const TItemFailure& failure);
