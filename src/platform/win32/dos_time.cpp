#include "platform/dos_time.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/win32/owned_handle.h"

namespace platform {

bool SetFileTimesFromDos(const std::string& path, std::uint32_t dosDateTime) {
    // No sharing: nobody else writes the file while its times change.
    OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    FILETIME creation, access, write;
    if (!GetFileTime(file.Get(), &creation, &access, &write)) return false;
    FILETIME local, utc;
    // Values that name no real moment are refused by Windows' conversion; checked first
    // because Wine's lets some of them through.
    if (!IsRealDosDateTime(dosDateTime)) return false;
    if (!DosDateTimeToFileTime(DosDateWord(dosDateTime), DosTimeWord(dosDateTime),
                               &local))
        return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    return SetFileTime(file.Get(), &utc, &access, &utc) != 0;
}

bool SetFileTimesFromDos(FileHandle file, std::uint32_t dosDateTime) {
    if (file == kNoFile) return false;
    if (!IsRealDosDateTime(dosDateTime)) return false;
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(DosDateWord(dosDateTime), DosTimeWord(dosDateTime), &local)) return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    // The last access is left as it is (null), as the path's form writes back what it read.
    return SetFileTime(LongToHandle(file), &utc, nullptr, &utc) != 0;
}

bool GetCreationTimeDos(const std::string& path, std::uint32_t& dosDateTime) {
    OwnedHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsOpen()) return false;
    FILETIME creation, local;
    if (!GetFileTime(file.Get(), &creation, nullptr, nullptr)) return false;
    if (!FileTimeToLocalFileTime(&creation, &local)) return false;
    WORD date = 0, time = 0;
    if (!FileTimeToDosDateTime(&local, &date, &time)) return false;
    dosDateTime = DosDateTimeOfWords(date, time);
    return true;
}

}  // namespace platform
