// Hand-made Windows program images for the tests of what reads them: the headers of a PE32+
// program laid out by the PE format's own offsets, and a signature's certificate table laid out
// as Authenticode signing tools lay it out (zero padding to a multiple of 8, one WIN_CERTIFICATE
// entry, the security directory pointing at it). Every offset here comes from the format, not
// from the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvbtest::pe {

// Offsets of a PE32+ image whose DOS header points at 0x80.
inline constexpr std::size_t kPeAt = 0x80;
inline constexpr std::size_t kOptionalAt = kPeAt + 24;           // after "PE\0\0" and the COFF header
inline constexpr std::size_t kChecksumAt = kOptionalAt + 64;     // 0xD8
inline constexpr std::size_t kRvaCountAt = kOptionalAt + 108;
inline constexpr std::size_t kSecurityAt = kOptionalAt + 144;    // data directory 4: 0x128
inline constexpr std::size_t kHeadersEnd = kOptionalAt + 240 + 40;  // optional header and one section

inline void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t Get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The headers of a 64-bit program with one section and 16 data directories, then filler.
inline std::string ProgramImage(std::size_t size = 0x400) {
    std::string b(size, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kPeAt);
    b.replace(kPeAt, 4, std::string("PE\0\0", 4));
    Put16(b, kPeAt + 4, 0x8664);   // Machine
    Put16(b, kPeAt + 6, 1);        // NumberOfSections
    Put16(b, kPeAt + 20, 240);     // SizeOfOptionalHeader
    Put16(b, kOptionalAt, 0x20B);  // PE32+
    Put32(b, kRvaCountAt, 16);
    for (std::size_t i = kHeadersEnd; i < size; ++i) b[i] = static_cast<char>(0x90 + i % 7);
    return b;
}

// What osslsigncode does to a file: zeros to a multiple of 8, then the table, pointed at by
// the security directory. The one entry holds data of dataSize bytes and is padded to 8.
inline std::string Sign(std::string file, std::size_t dataSize = 1500) {
    while (file.size() % 8 != 0) file += '\0';
    const std::size_t tableAt = file.size();
    const std::uint32_t entryLength = static_cast<std::uint32_t>(8 + dataSize);
    std::string entry(8, '\0');
    Put32(entry, 0, entryLength);
    Put16(entry, 4, 0x0200);  // WIN_CERT_REVISION_2_0
    Put16(entry, 6, 0x0002);  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
    entry += std::string(dataSize, '\x30');
    while (entry.size() % 8 != 0) entry += '\0';
    file += entry;
    Put32(file, kSecurityAt, static_cast<std::uint32_t>(tableAt));
    Put32(file, kSecurityAt + 4, static_cast<std::uint32_t>(entry.size()));
    return file;
}

}  // namespace qvbtest::pe
