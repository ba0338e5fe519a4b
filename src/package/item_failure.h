// Why an item did not come out whole: a small value that travels from the failed system call
// or the unpacker, through the extractor and the extraction pass, to whoever reports it.
//
// The launcher shows none of it and logs nothing; it keeps the reasons for its own rule about
// the runtime's and the content file's items, and for tests. qvbpack prints them, in the same
// words its verify uses for the same damage: both take them from here.
#pragma once

#include <cstdint>
#include <string>

enum class TItemFault {
    None,
    NotOpen,          // no open package, or no working folder to write into
    NoEntry,          // the name finds no entry
    UnsafeTarget,     // a target part of only dots and blanks, or a device name
    NoFileName,       // the target names a folder, not a file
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

// The whole reason, one line, without the item's name: the kind's words, the unpacker's code
// in words, the details the kind carries, and, only when a system call failed, the system's own
// text in parentheses.
std::string DescribeFailure(const TItemFailure& failure);
