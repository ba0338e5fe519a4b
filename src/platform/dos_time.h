// File times in the MS-DOS form that ZIP archives and the package's records carry: one 32-bit
// value, the date in the high 16 bits and the time (in two-second steps) in the low 16 bits,
// both taken as local time.
//
// The codec below is the one place that knows the bits. It is pure arithmetic and lives here,
// in the lowest layer, so that the backends, the unpacker, the tools and the tests all share it:
//   date word: bits 15-9 years since 1980, bits 8-5 month (1-12), bits 4-0 day (1-31)
//   time word: bits 15-11 hour, bits 10-5 minute, bits 4-0 seconds divided by two
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace platform {

// The fields of a DOS date and time, in the calendar's own numbers.
struct DosDateTime {
    int year = 1980;  // 1980 to 2107
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to the month's length
    int hour = 0;     // 0 to 23
    int minute = 0;   // 0 to 59
    int second = 0;   // 0 to 59; the value keeps it in two-second steps
};

// The fields that a value holds, as they stand, whether or not they name a real moment (a month
// of 0 or 13, a second of 60 come out as such); the second is always even.
constexpr DosDateTime SplitDosDateTime(std::uint32_t value) {
    const std::uint32_t date = value >> 16;
    const std::uint32_t time = value & 0xFFFFu;
    DosDateTime fields;
    fields.year = 1980 + static_cast<int>(date >> 9);
    fields.month = static_cast<int>((date >> 5) & 0x0Fu);
    fields.day = static_cast<int>(date & 0x1Fu);
    fields.hour = static_cast<int>(time >> 11);
    fields.minute = static_cast<int>((time >> 5) & 0x3Fu);
    fields.second = static_cast<int>(time & 0x1Fu) * 2;
    return fields;
}

// The value of the fields; an odd second is rounded down to its two-second step. Fields outside
// their ranges give a value that names no moment or another one: where fields come from outside
// (a user's text, a clock), check them with IsRealDosDateTime first.
constexpr std::uint32_t JoinDosDateTime(const DosDateTime& fields) {
    const std::uint32_t date = ((static_cast<std::uint32_t>(fields.year - 1980) & 0x7Fu) << 9) |
                               ((static_cast<std::uint32_t>(fields.month) & 0x0Fu) << 5) |
                               (static_cast<std::uint32_t>(fields.day) & 0x1Fu);
    const std::uint32_t time = ((static_cast<std::uint32_t>(fields.hour) & 0x1Fu) << 11) |
                               ((static_cast<std::uint32_t>(fields.minute) & 0x3Fu) << 5) |
                               (static_cast<std::uint32_t>(fields.second / 2) & 0x1Fu);
    return (date << 16) | time;
}

// The two 16-bit words, as the Windows API and the ZIP headers take them.
constexpr std::uint16_t DosDateWord(std::uint32_t value) { return static_cast<std::uint16_t>(value >> 16); }
constexpr std::uint16_t DosTimeWord(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }
constexpr std::uint32_t DosDateTimeOfWords(std::uint16_t date, std::uint16_t time) {
    return (static_cast<std::uint32_t>(date) << 16) | time;
}

// True when the fields name a real moment of the calendar that the DOS form can hold: a year
// from 1980 to 2107, a month from 1 to 12, a day of that month (29 February in leap years
// only), an hour up to 23, a minute and a second up to 59.
constexpr bool IsRealDosDateTime(const DosDateTime& fields) {
    constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (fields.year < 1980 || fields.year > 2107 || fields.month < 1 || fields.month > 12 || fields.day < 1)
        return false;
    const bool leap = (fields.year % 4 == 0 && fields.year % 100 != 0) || fields.year % 400 == 0;
    const int monthLength = kDaysInMonth[fields.month - 1] + (fields.month == 2 && leap ? 1 : 0);
    return fields.day <= monthLength && fields.hour >= 0 && fields.hour <= 23 && fields.minute >= 0 &&
           fields.minute <= 59 && fields.second >= 0 && fields.second <= 59;
}

// True when the value names a real moment (see above): not month 0 or 13, day 0, 31 June,
// 29 February of a common year, hour 24, minute 60, seconds 60 and more. Windows'
// DosDateTimeToFileTime refuses such values; Wine's lets some through, so callers check here.
constexpr bool IsRealDosDateTime(std::uint32_t value) { return IsRealDosDateTime(SplitDosDateTime(value)); }

// Sets the creation and last-write times of an existing file to the DOS date and time, taken
// as local time and converted to UTC, and writes the last-access time back unchanged. The file
// is opened for reading and writing without sharing, as Windows requires for SetFileTime, so
// a read-only file, a folder or a file that another handle holds open keeps its times.
//
// A DOS value that names no real moment (month 0, day 0, 31 June, hour 24, seconds 60 and more)
// is refused as DosDateTimeToFileTime refuses it, and the file's times stay as they were.
// The conversion to UTC uses the local time zone: Windows applies the bias that is in force
// now, the host port the one of the named day; both read back the value written through
// GetLastWriteTimeDos (files.h).
//
// The host port has no settable creation time; there only the last-write time changes.
bool SetFileTimesFromDos(const std::string& path, std::uint32_t dosDateTime);
// The same through a handle open for writing (a file just written), after its last write.
bool SetFileTimesFromDos(FileHandle file, std::uint32_t dosDateTime);

// The creation time of a file as a local-time DOS value. False when it cannot be read, and
// always on the host port, which keeps none that this system sets.
bool GetCreationTimeDos(const std::string& path, std::uint32_t& dosDateTime);

}  // namespace platform
