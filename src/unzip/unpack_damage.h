// What the unpacker found wrong with a member's bytes, beside its result code. Kept apart from
// the unpacker's header so that the reasons of a failed item can carry it without minizip.
#pragma once

#include <cstdint>

// What the unpacker's own check of a member's bytes found, beside its result code: every member's
// bytes are counted and their CRC-32 computed as they are written, and both are compared with the
// member's header whatever minizip said. minizip reports the end of a deflate stream that ends
// early (a final block too soon, a stored member's data shorter than its size) as a normal end
// and compares the CRC only when the whole size was read, so without this check a short file
// would pass for a whole one. The result code stays what it always was: EXTRACT_FAILED for a
// stream that ends early, UNZ_CRCERROR for a CRC that differs; this says by how much.
//
// EXTRACT_FAILED also stands for damage of other kinds, which are told here too, so that no
// caller has to read the archive again to learn which: bytes that are no archive, a member
// named after a device, member data the inflater refuses. What stays None behind an
// EXTRACT_FAILED is a folder or file the unpacker could not make (or a member name too long).
struct TUnpackDamage {
    enum class Kind {
        None,
        StreamEndsEarly,  // written bytes of expected
        CrcMismatch,      // crc of the bytes written, expectedCrc the header's
        NotAnArchive,     // the bytes hold no archive minizip can open
        DeviceName,       // the member's name, as it would be used, names a DOS device
        BadData,          // the inflater refused the member's data; readCode is minizip's code
    };
    Kind kind = Kind::None;
    int readCode = 0;
    std::uint64_t written = 0;
    std::uint64_t expected = 0;
    std::uint32_t crc = 0;
    std::uint32_t expectedCrc = 0;
    // The system's code, taken right after a write of the member's file that fell short
    // (UNZ_ERRNO: a full disk, a size limit); 0 when no system call failed. Taken here because
    // the unpacker closes and deletes its output before it returns, which leaves the last error
    // to those calls.
    std::uint32_t systemError = 0;
};
