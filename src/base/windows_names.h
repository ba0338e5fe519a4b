// How Windows reads a name: which names are one file, dots and blanks, device names and drive
// roots.
//
// Names here are bytes of the title's ANSI code page, as the launcher's A-functions hand them to
// the system. Whether a stored name is safe to create, and whether two names are the same file,
// is decided here for the build, verify, the collision checks and the extraction's scheduling
// alike; a second copy is how two parts of the system come to disagree about one name.
//
// Two rules of case live here, each for its own job:
//   - Windows' own for file names (WindowsNameKey, SameWindowsName, WindowsPathKey): the name
//     decoded from its code page, then every character taken by its simple upper case, as the
//     upper-case table of an NTFS volume takes it. That table has one entry per UTF-16 unit and
//     maps a character only to one other: "\xC4" and "\xE4" (Ä and ä in 1252) are one name,
//     while the sharp s, whose upper case is "SS", stays itself, and characters beyond the
//     Basic Multilingual Plane are never folded. The mapping is Unicode 14.0's
//     (base/upper_case_table.inc, written by scripts/make-upper-case-table.py).
//   - ASCII letters alone, re-exported below from platform/ascii_case.h, for what must come out
//     the same under every code page: the directory's key order and device names.
// The lookups of the package itself (MTREE) compare as the system they run on compares
// (platform::CompareTextNoCase), since that is what the launcher's own lookups do there.
#pragma once

#include <string>
#include <string_view>

#include "base/code_pages.h"
#include "platform/ascii_case.h"

// A-Z and a-z only, the same on every build and under every code page (platform/ascii_case.h).
using platform::CompareIgnoringAsciiCase;
using platform::EqualsIgnoringAsciiCase;
using platform::FoldAsciiLower;
using platform::FoldAsciiUpper;
using platform::IsAsciiLetter;

// A key of one name (a component or any text without regard to separators) for sets and maps:
// two names of codePage have equal keys exactly when a Windows file system takes them for one
// name. A byte the code page leaves undefined (for 65001, a byte of no valid UTF-8 sequence)
// stays itself and matches only itself. The key is no text to show.
//
// For a code page base/code_pages.h does not know, kUnknownCodePage among them, the key is
// coarser than any single-byte code page or UTF-8 could make it, so that names that might be
// one still share it: ASCII letters without regard to case, except that every byte from 0x80
// up and the letters I and S (the upper case of the dotless i and the long s) are one mark,
// and a run of marks is one mark. A double-byte code page, whose second bytes may be ASCII
// letters, can still fold two names this key tells apart.
std::string WindowsNameKey(std::string_view name, unsigned codePage);

// WindowsNameKey(a, codePage) == WindowsNameKey(b, codePage).
bool SameWindowsName(std::string_view a, std::string_view b, unsigned codePage);

// A key of a whole path, as Windows opens it: slashes taken as backslashes, a run of separators
// as one, the trailing dots and blanks of each component dropped, and each component keyed as
// WindowsNameKey does. Equal keys: one file. A backslash in the key stands only for a
// separator, so the keys of the folders above a path are the key up to each backslash.
std::string WindowsPathKey(std::string_view path, unsigned codePage);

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
