// MS-DOS dates and times as the tool's users write and read them. The value is the package's:
// the date word in the high 16 bits, the time word in the low 16 bits, local time, two-second
// steps; its bits are platform/dos_time.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvbpack {

// "YYYY-MM-DDTHH:MM:SS" (a blank may stand for the T) as a DOS value. The text is taken as the
// local time it names, so no time zone enters. Odd seconds round down, as DOS keeps only
// two-second steps. Empty for malformed text and for years outside 1980..2107.
std::optional<std::uint32_t> ParseDosTime(const std::string& text);

// The DOS value as "YYYY-MM-DD HH:MM:SS"; fields are printed as stored, even impossible ones.
std::string FormatDosTime(std::uint32_t dos);

// Seconds since 1970-01-01 00:00 UTC (SOURCE_DATE_EPOCH) as a DOS value of that UTC time.
// Clamped to the DOS range (1980-01-01 .. 2107-12-31 23:59:58).
std::uint32_t DosTimeFromEpoch(std::int64_t seconds);

// SOURCE_DATE_EPOCH from the environment: empty when unset; false in ok when it is set but not
// a non-negative decimal number.
std::optional<std::uint32_t> SourceDateEpoch(bool& ok);

}  // namespace qvbpack
