// The version resource (RT_VERSION): the fixed part that Windows reads numbers from, and the
// strings that Explorer's Details tab shows (ProductName, CompanyName, FileVersion, ...).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvbpack::brand {

struct VersionInfo {
    std::string fixed;  // VS_FIXEDFILEINFO, 52 bytes
    std::uint16_t language = 0x0409;
    std::uint16_t codePage = 1200;
    std::vector<std::pair<std::u16string, std::u16string>> strings;  // key, value; in order

    const std::u16string* Value(const std::u16string& key) const;
    void Set(const std::u16string& key, const std::u16string& value);
    // The fixed part's file (offset 8) or product (offset 16) version as four numbers.
    void SetFixedVersion(std::size_t at, const std::array<std::uint16_t, 4>& version);
    std::array<std::uint16_t, 4> FixedVersion(std::size_t at) const;
};

inline constexpr std::size_t kFixedFileVersionAt = 8;
inline constexpr std::size_t kFixedProductVersionAt = 16;

// Reads a version resource: the fixed part and the first string table, whose key gives the
// language and code page. False when the resource is malformed.
bool ReadVersionInfo(const std::string& resource, VersionInfo& info);

// Writes info as a version resource with one string table (LLLLCCCC from language and code
// page) and the matching translation. False, naming the string, when the resource would
// exceed the 65535 bytes its 16-bit lengths can describe.
bool WriteVersionInfo(const VersionInfo& info, std::string& resource, std::string& error);

// "2.1.0.7", "2.1", "3.0 beta": the four numbers of the fixed part from the text's start, the
// missing ones 0. Empty when the text does not begin with a number of at most 65535.
std::optional<std::array<std::uint16_t, 4>> ParseDottedVersion(const std::string& text);

}  // namespace qvbpack::brand
