// Little-endian fields of the Windows resource formats (.ico files, the resource tree, version
// and dialog resources), read and written at their offsets in a byte string, never by laying
// a struct over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvbpack::brand {

inline std::uint16_t Get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::uint32_t Get32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(Get16(b, at)) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}

inline void Put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

inline void Append16(std::string& b, std::uint32_t v) {
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

inline void Append32(std::string& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// Zero bytes up to the next multiple of alignment.
inline void PadTo(std::string& b, std::size_t alignment) {
    while (b.size() % alignment != 0) b.push_back('\0');
}

// True when [at, at + length) lies inside a buffer of size bytes, without overflow.
inline bool Inside(std::size_t size, std::uint64_t at, std::uint64_t length) {
    return at <= size && length <= size - at;
}

// UTF-16 text as the resource formats store it: little-endian code units.
void AppendUtf16(std::string& b, const std::u16string& text);

// Strict UTF-8 to UTF-16 (no overlong forms, no surrogates encoded in UTF-8, nothing above
// U+10FFFF). False on any such byte sequence.
bool Utf8ToUtf16(const std::string& utf8, std::u16string& out);

// UTF-16 to UTF-8 for messages and reports; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace qvbpack::brand
