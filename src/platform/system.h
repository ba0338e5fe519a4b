// The process's place in the system: temporary folder, temporary files, drives, current
// folder and its own executable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The longest folder below which temporary names are made: GetTempFileNameA's own limit,
// MAX_PATH - 14, which leaves room for the prefix, four digits and ".tmp". Counted with the
// trailing backslash.
inline constexpr std::size_t kMaxTempFolderLength = 260 - 14;

// The user's temporary folder, ending in a backslash, in a form every ANSI call of this
// process reads back as the same folder and short enough for temporary names (at most
// kMaxTempFolderLength characters). Windows: the folder GetTempPathW reports, as it is when
// its characters are all in the ANSI code page and it fits; else, when only the code page is
// in the way, its 8.3 short form (ASCII); else the user's own folder below the local
// application-data folder ("<LocalAppData>\Temp", made when missing), as it is or in short
// form. A folder longer than the limit goes there too rather than to its short form, under
// which every path of the working folder would really be longer than MAX_PATH. Empty when none of
// them will do: the caller then makes nothing, rather than a folder at a drive root. A folder
// that does not exist is reported as it is, so that the caller turns to the fallback. The POSIX
// backend takes $TMPDIR, else /tmp, in drive Z: form.
std::string GetTempFolder();

// The first of candidates (ANSI forms of possible temporary folders, each ending in a
// backslash, in order of preference; "" for one that has none) that is not empty and at most
// kMaxTempFolderLength characters long. "" when there is none. GetTempFolder's choice.
std::string PickTempFolder(const std::vector<std::string>& candidates);

// The folder temporary files go to when GetTempFolder's is missing or on a CD-ROM. Windows: the
// user's own "<LocalAppData>\Temp" (made when missing), in a form that suits ANSI calls as
// above, never a folder at a drive root; "" when there is none. On the host port the host's
// own temporary folder, $TMPDIR when it names a folder, else /tmp, in drive Z: form.
std::string GetFallbackTempFolder();

// Creates a new empty file folder + up to three characters of prefix + hexadecimal number +
// ".tmp" and returns its path (GetTempFileNameA with unique number 0). A backslash is put
// between folder and prefix when the folder lacks one. The number has one to four upper-case
// hex digits; a name that is taken is skipped, so the file is always new and the caller owns
// it (and must delete it). Empty when the folder is missing, longer than kMaxTempFolderLength
// (the system call is then never made) or no name is free. The host port creates it with mode
// 0600.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

// GetDriveTypeA of a root such as "C:\": 0 unknown, 1 no such root, 2 removable, 3 fixed,
// 4 remote, 5 CD-ROM, 6 RAM disk. The POSIX backend has no CD-ROM drives: every drive letter
// names the host root, which is fixed; a root that is not an existing folder gives 1.
inline constexpr unsigned kDriveNoRoot = 1;
inline constexpr unsigned kDriveFixed = 3;
inline constexpr unsigned kDriveCdRom = 5;
unsigned GetDriveType(const std::string& root);

// The process's current folder, without a trailing backslash unless it is a drive root.
// Relative paths of every operation resolve against it; it is one per process, so a test or
// a caller that changes it must set it back.
std::string GetCurrentFolder();
// Accepts a trailing backslash and relative paths. On failure the folder stays as it was.
bool SetCurrentFolder(const std::string& path);

// Full path of the running executable (GetModuleFileNameA), with drive and folder; on the host
// /proc/self/exe in drive Z: form. Empty when the system does not say.
std::string GetProgramPath();

// From now on the process loads system DLLs only from the system folder, never from the
// program's own folder or the current folder, where a planted DLL of a system name could lie
// (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); on a Windows 7 without that call,
// SetDllDirectoryA("") at least takes the current folder out of the search). To protect
// anything, it has to run before the first DLL beyond kernel32 is loaded: the Windows build
// delay-loads all of them (cmake/DelayImport.cmake). Only the launcher calls it: the runtime
// it starts is another process and finds its own DLLs beside itself as ever. Nothing on the
// host port.
void LoadSystemLibrariesFromSystemFolderOnly();

}  // namespace platform
