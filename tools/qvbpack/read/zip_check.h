// Checks that a stored ZIP payload has exactly the shape the launcher's unpacker is given:
// one member named after the entry, deflated at the highest level, dated with the entry's
// time, nothing extra, and data that inflates to its recorded size and CRC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qvbpack {

// What a one-member archive must look like; memberName and dosTime come from the entry. The
// member is named after the name the entry's target comes from, its altPath when it has one,
// so that the unpacker, which drops the member's folders, writes exactly the target's file;
// nameSource says which of the two it is, for the messages.
struct ZipExpectation {
    std::string memberName;
    std::uint32_t dosTime = 0;
    std::string nameSource = "path";
};

// Checks the archive of length bytes that starts at payloadStart in file. Appends one message
// per fault to problems (without a prefix; the caller names the entry) and returns true when
// it appended none.
bool CheckZipPayload(platform::FileHandle file, std::uint64_t payloadStart, std::uint32_t length,
                     const ZipExpectation& expected, std::vector<std::string>& problems);

// The member name of the one-member archive of length bytes at payloadStart, as the
// unpacker takes it: from the central header that the end record in the last 22 bytes points
// at. False when those headers cannot be read there.
bool ReadMemberName(platform::FileHandle file, std::uint64_t payloadStart, std::uint32_t length, std::string& name);

// ReadMemberName for many archives of one file. Asked in the order the payloads lie in the
// file, as a title's unpack list usually is, it reads a large window once for the next few
// thousand names instead of once per name; asked out of order, it reads what one name needs.
class MemberNameReader {
public:
    explicit MemberNameReader(platform::FileHandle file);
    bool Read(std::uint64_t payloadStart, std::uint32_t length, std::string& name);

private:
    static constexpr std::uint32_t kWindowSize = 1u << 20;
    // count bytes of the file from at, from the window or read into it; null when the file
    // does not hold them.
    const unsigned char* Bytes(std::uint64_t at, std::uint32_t count);

    platform::FileHandle file_;
    std::vector<unsigned char> window_;
    std::uint64_t windowAt_ = 0;
    std::uint32_t windowBytes_ = 0;  // bytes of the window that hold the file's from windowAt_
};

}  // namespace qvbpack
