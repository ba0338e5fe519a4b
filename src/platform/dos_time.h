// File times in the MS-DOS form that ZIP archives carry: the date in the high 16 bits, the time
// (in two-second steps) in the low 16 bits, both taken as local time.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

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

// The creation time of a file as a local-time DOS value. False when it cannot be read, and
// always on the host port, which keeps none that this system sets.
bool GetCreationTimeDos(const std::string& path, std::uint32_t& dosDateTime);

}  // namespace platform
