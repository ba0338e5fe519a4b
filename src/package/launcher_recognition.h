// What the build step needs to know of a file before it writes a title onto it: whether it is
// a Windows program at all, whether it is the qvb launcher, and whether it already carries a
// package. Built on the same reading of the program image as every reader of titles
// (ReadPeHeaders, LocatePackageEnd), so that what the build takes for a program and for a
// package is what the readers will take for one.
#pragma once

#include <cstdint>

#include "platform/files.h"

struct TLauncherImage {
    bool program = false;         // begins with a PE image's headers
    bool launcherMark = false;    // carries the launcher's mark: its file name in UTF-16
    bool packageEndKnown = true;  // its security directory does not lie (LocatePackageEnd holds)
    bool carriesPackage = false;  // a package ends where LocatePackageEnd says: already a title
};

// A file that the system could start as a Windows program: ReadPeHeaders holds for it.
bool IsWindowsProgram(platform::FileHandle file);

// The launcher carries its file name (QVB_LAUNCHER_FILE_NAME) in UTF-16 in a resource of its
// own, which branding a title never touches; launchers built before that resource existed
// carry the same bytes in their version resource. Another program that merely mentions the
// name carries it as 8-bit text, which does not count. The whole file is searched, in blocks,
// so the mark is found wherever the resource section lies.
bool CarriesLauncherMark(platform::FileHandle file);

// All of the above for the open file. False when the file cannot be read; image then says
// nothing.
bool InspectLauncherImage(platform::FileHandle file, TLauncherImage& image);
