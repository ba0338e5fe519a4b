// How Windows reads a name: case, dots and blanks, device names and drive roots.
//
// Names here are bytes of the title's ANSI code page, as the launcher's A-functions hand them to
// the system. Every rule that decides whether a stored name is safe to create, or whether two
// names are the same file, is written once in this module; a second copy is how two parts of
// the system come to disagree about one name.
#pragma once

#include <string_view>

#include "platform/ascii_case.h"

// A-Z and a-z only, the same on every build and under every code page (platform/ascii_case.h).
using platform::CompareIgnoringAsciiCase;
using platform::EqualsIgnoringAsciiCase;
using platform::FoldAsciiLower;
using platform::FoldAsciiUpper;
using platform::IsAsciiLetter;

// A component made of dots and blanks alone, at least one character: ".", "..", "...", ". .",
// " ". Windows drops the trailing dots and blanks of a component, so such a component names
// the folder itself, climbs to its parent, or makes a name that cannot be opened again. The
// empty component is not one of them.
bool IsOnlyDotsAndBlanks(std::string_view component);

// The name without its trailing dots and blanks, as Windows stores and opens it: "a.txt. " ->
// "a.txt", "..." -> "".
std::string_view WithoutTrailingDotsAndBlanks(std::string_view name);

// True when Windows opens the path component as a device in any folder rather than as a file
// of that name. The component is one name, without separators; what it matches:
//   - the part before its first dot or colon, with the blanks at its end dropped, compared
//     without regard to ASCII case, is one of
//     CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$,
//     COM1 ... COM9, LPT1 ... LPT9, and COM or LPT followed by the superscript digit one, two
//     or three, which Windows also reserves (in cp1252 the bytes 0xB9, 0xB2, 0xB3);
//   - so "aux", "AUX.txt", "con.tar.gz", "COM1 .txt", "nul:stream", "lpt\xB9" match, while
//     "COM0", "COM10", "CONSOLE", "xcon", " con" and "con_" do not.
// Whatever follows the first dot does not change the answer, which is how Windows before
// Windows 11 reads every such name, and still reads some.
bool IsWindowsDeviceName(std::string_view component);

// "X:\" at the start of path, X an ASCII letter: an absolute path on a drive.
bool StartsWithDriveRoot(std::string_view path);

// Exactly a drive root and nothing else: "C:" or "C:\" (X an ASCII letter).
bool IsDriveRootOnly(std::string_view path);

// A byte that no Windows file name can hold: a control character (below 32) or one of
// < > : " | ? * (the colon only after a drive letter, which callers skip).
bool IsForbiddenInWindowsName(unsigned char byte);
