// An independent reading of a one-member ZIP archive's headers, for checks of the bytes the
// build writes. Deliberately separate from the tool's own checker, so that a fault shared by
// writer and checker cannot hide.
#pragma once

#include <cstdint>
#include <string>

namespace qvbtest {

struct ZipLayout {
    bool parsed = false;
    // local file header
    std::uint32_t localSignature = 0;
    unsigned localVersionNeeded = 0, localFlags = 0, localMethod = 0;
    std::uint32_t localDosTime = 0, localCrc = 0, localCompressed = 0, localSize = 0;
    std::string localName;
    unsigned localExtraLength = 0;
    // central directory header
    std::uint32_t centralSignature = 0;
    unsigned versionMadeBy = 0, centralVersionNeeded = 0, centralFlags = 0, centralMethod = 0;
    std::uint32_t centralDosTime = 0, centralCrc = 0, centralCompressed = 0, centralSize = 0;
    std::string centralName;
    unsigned centralExtraLength = 0, centralCommentLength = 0;
    std::uint32_t localHeaderOffset = 0;
    // end of central directory: the last 22 bytes
    std::uint32_t endSignature = 0;
    unsigned entriesOnDisk = 0, entriesTotal = 0, commentLength = 0;
    std::uint32_t centralDirectorySize = 0, centralDirectoryOffset = 0;
    // the member's data inflated
    std::string data;
    bool dataInflated = false;
    std::uint32_t dataCrc = 0;
};

// Reads the archive from its end record backwards, as unzippers do. parsed is false when the
// bytes are too short for the three headers.
ZipLayout ParseZip(const std::string& archive);

inline unsigned Le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t Le32(const std::string& b, std::size_t at) {
    return Le16(b, at) | (static_cast<std::uint32_t>(Le16(b, at + 2)) << 16);
}

}  // namespace qvbtest
