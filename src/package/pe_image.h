// What a title's reader and writer need to know of the Windows program image in front of the
// package: where a signature's certificate table sits, where the package therefore ends, and
// the image's checksum.
//
// A title is a PE executable with the package appended. Authenticode signing (osslsigncode,
// signtool) pads the file with zeros to a multiple of 8 bytes and appends a certificate table,
// which the optional header's security directory locates by file offset and size. The package's
// trailer is then no longer the file's last 4 bytes: it is the last 4 bytes before the padding.
// Every reader of titles finds the package's end through LocatePackageEnd, so that a signed
// title reads exactly like the unsigned one it was made from.
//
// The security directory comes from the file, which is outside input: a table that does not
// lie wholly inside the file, is not 8-byte aligned, starts inside the headers, overlaps the
// package, or whose certificate entries do not add up to its size is refused, never followed.
#pragma once

#include <cstdint>

#include "platform/files.h"

// Fields of a PE image's headers, as file offsets and values. Read from the file's first
// bytes; nothing of the sections or their contents is looked at.
struct TPeHeaders {
    std::uint64_t checksumAt = 0;         // the optional header's CheckSum field
    std::uint64_t headersEnd = 0;         // just past the section table
    bool hasSecurityEntry = false;        // the optional header has room for data directory 4
    std::uint64_t securityEntryAt = 0;    // that entry: u32 file offset, u32 size
    std::uint32_t certificateTableAt = 0;
    std::uint32_t certificateTableSize = 0;
};

// False when the file does not begin with a PE image's headers (no "MZ", no "PE\0\0" where
// the DOS header points, an optional header of neither the 32- nor the 64-bit kind, or one too
// short to hold its checksum). Then the file is no program and nothing here applies to it.
bool ReadPeHeaders(platform::FileHandle file, TPeHeaders& headers);

enum class TitleSignature {
    None,            // no certificate table
    CoversPackage,   // the table follows the package: its signature covers the package too
    BeforePackage,   // the table lies inside the file before the package's directory: the
                     // launcher was signed before the package was appended
};

struct TPackageEnd {
    std::uint64_t end = 0;       // one past the package's trailer
    TitleSignature signature = TitleSignature::None;
    std::uint32_t padding = 0;   // zero bytes between the trailer and the certificate table
    std::uint32_t certificateTableAt = 0;
    std::uint32_t certificateTableSize = 0;
};

// Finds where the package in the open file ends: at the end of the file, or, when the file's
// certificate table ends at the end of the file, where that table begins, less the zero
// padding (0 to 7 bytes) that the signing tool put before it. Of the possible paddings the
// smallest whose 4 bytes before it point at the package magic is taken; when none does, the
// package is taken to end at the table, where a reader then finds no package.
//
// False when the file's size cannot be had or its security directory lies (see above).
bool LocatePackageEnd(platform::FileHandle file, TPackageEnd& result);

// True when a package ends at end: the 4 bytes before it point at the package magic, at a
// directory that lies behind the program's headers and before those 4 bytes. With end from
// LocatePackageEnd this tells a title from a bare program, signed or not.
bool PackageEndsAt(platform::FileHandle file, std::uint64_t end);

// LocatePackageEnd's end, for a reader that needs only that; -1 when it fails.
std::int64_t PackageEndOf(platform::FileHandle file);

// The standard PE checksum of the whole open file (the CheckSum field counted as zero): the
// file's 16-bit little-endian words summed with the carries folded back in, a last odd byte
// taken as a word of its own, plus the file's length. -1 when the file cannot be read.
std::int64_t ComputePeChecksum(platform::FileHandle file, std::uint64_t checksumAt);

// Writes the standard checksum into the file's CheckSum field. The file must be open for
// reading and writing. False when it is no PE image or cannot be read or written; the file
// position afterwards is unspecified.
bool StampPeChecksum(platform::FileHandle file);
