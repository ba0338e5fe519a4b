#include "platform/dos_time.h"

#include "platform/files.h"

namespace platform {

bool SetFileTimesFromDos(const std::string& path, std::uint32_t dosDateTime) {
    // Windows opens the file for writing to change its times, so a read-only file or a folder
    // keeps them; the same open is the test here. The host keeps no creation time that could
    // be set, so only the last-write time changes.
    File file(path, OpenMode::ReadWrite);
    if (!file.IsOpen()) return false;
    return SetLastWriteTimeDos(path, dosDateTime);
}

bool SetFileTimesFromDos(FileHandle file, std::uint32_t dosDateTime) {
    // Open for writing already; the host keeps no creation time to set.
    return SetLastWriteTimeDos(file, dosDateTime);
}

bool GetCreationTimeDos(const std::string&, std::uint32_t&) { return false; }

}  // namespace platform
