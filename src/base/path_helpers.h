// Path, file and text helpers shared by the package reader, the extraction, the working-folder
// code, the clean-up and the application shell.
//
// Paths are 8-bit Windows paths with the backslash as separator; nothing here turns a slash
// into a backslash. A std::string argument counts as text up to its first NUL, as the C
// strings these paths come from would. Nothing keeps state between calls.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

// Room of every path buffer: a path holds at most 259 characters and the terminator.
inline constexpr std::size_t kMaxPath = 260;

// A separator of a stored or listed path: both count, as they do to Windows.
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Leaves an empty path empty; otherwise replaces every trailing backslash by exactly one, so
// "C:\a", "C:\a\" and "C:\a\\\" all become "C:\a\" and "\\\" becomes "\".
void AddTrailingBackslash(std::string& path);

// The name and extension of the last component ("C:\dir\run.exe" gives "run.exe"). False, and
// out untouched, for an empty path or an empty name: a path ending in a separator, a last
// component "." or "..", or one that is only an extension such as ".cfg".
bool GetFileName(const std::string& path, std::string& out);

// The drive and folder, the folder keeping its trailing separator ("C:\a\b.exe" gives "C:\a\",
// "C:run.exe" gives "C:"). False, and out untouched, for an empty path or one without a drive
// (relative and network paths).
bool GetDriveAndFolder(const std::string& path, std::string& out);

// Fills buffer (at least kMaxPath characters) with the program's own executable path cut after
// its last backslash, which stays. A path without a backslash stays whole; one whose only
// backslash is its first character gives "". Returns buffer; writes at most kMaxPath bytes.
char* GetProgramFolder(char* buffer);

// True when path is not null, has 2 to 259 characters and names an existing file or folder.
// Existence only: no access rights are checked.
bool PathExists(const char* path);
// True when PathExists holds and the entry carries the directory attribute.
bool IsFolder(const char* path);

// Creates each missing folder named by a prefix of path that ends before a backslash at
// position 3 or later, shortest first: "C:\a\b\f.txt" creates "C:\a" and "C:\a\b". The text
// after the last backslash is never created, so a folder path must end in a backslash to be
// made whole. False as soon as one creation fails (also for a folder that appeared meanwhile),
// for a null path and for a path of kMaxPath characters or more, which creates nothing.
bool CreateFoldersOfPath(const char* path);

// True when part occurs in text, both folded to lower case.
bool ContainsNoCase(const std::string& text, const std::string& part);

// Both trimmed of leading and trailing spaces and lower-cased; true when the first occurrence
// of suffix in text ends exactly at its end. So "a.exe.exe" does not end with ".exe", since
// the first ".exe" is in the middle. False when either is null.
bool EndsWithNoCase(const char* text, const char* suffix);

// Position of the first occurrence of part in text at or after start, counted from the
// beginning of text; exact, or on lower-cased copies without caseSensitive. -1 when either is
// null, when start lies outside the text, or when part does not occur.
int FindText(const char* text, const char* part, bool caseSensitive, int start);

// out = in with every from replaced by to; in and out may be the same string.
void ReplaceChar(const std::string& in, std::string& out, char from, char to);

// Reads an unsigned 16-bit little-endian length n and then n bytes, and sets out to those bytes
// up to the first NUL. A short read is not reported: bytes not read count as absent, so out
// ends where the data read ends.
void ReadShortString(std::string& out, platform::FileHandle file);

// True when a and b have a set bit in common.
bool HasFlags(int a, int b);

// Removes the run of c at the start of the NUL-terminated text, moving the rest forward.
void TrimLeadingChar(char* text, char c);
// Cuts the NUL-terminated text before the run of c at its end.
void TrimTrailingChar(char* text, char c);
