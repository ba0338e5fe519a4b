// Names of the run's working folder and of temporary files.
//
// Every run unpacks into a folder of its own directly below the user's temporary folder,
// "qvbrun_" + the first free number from 1 to 1000. Temporary files carry the prefix "qvb".
#pragma once

#include <string>

// Left in a working folder whose removal failed, so that a later look can tell it apart.
extern const char* const kMarkerFileName;       // "fgk579434l.dat"
extern const char* const kWorkFolderPrefix;     // "qvbrun_"
inline constexpr int kWorkFolderCandidates = 1000;

// Fills out (at least 260 characters) with the path of a new, empty temporary file: the
// system's unique temporary file in its temporary folder when that folder is usable, otherwise
// the first free "RMS<i>.tmp" in the fallback folder (platform::GetFallbackTempFolder: the
// user's own folder below the local application data on Windows, the host's temporary folder
// on the host port). A missing fallback folder is created, unless it would lie directly at a
// drive root. out is empty when neither can be made.
void MakeTempFile(char* out, const std::string& prefix);

// The same with both folders given: tempFolder as the system reports it (ending in a
// backslash), fallbackFolder (ending in a backslash, or "" for none) in place of the
// platform's. MakeTempFile passes the real ones.
void MakeTempFileIn(char* out, const std::string& prefix, const std::string& tempFolder,
                    const std::string& fallbackFolder);

// Chooses and creates the run's working folder and returns it with a trailing backslash.
//
// The folder is created here, with access for the current user only, by a create that fails
// when the name is taken, so two launchers started at the same moment never share a folder:
// a taken number (a folder, a plain file, a leftover with a marker) moves on to the next.
// Returns "" when no temporary file with a drive and folder can be made or all 1000 numbers
// are taken; the caller then unpacks and starts nothing, and never falls back to the temporary
// folder itself.
std::string ChooseWorkFolder();

// The numbering step on its own, below the given base folder (ending in a backslash).
std::string ReserveWorkFolderBelow(const std::string& base);
