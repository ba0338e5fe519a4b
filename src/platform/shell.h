// The shell's file operations (SHFileOperationA).
//
// The launcher uses one of them: deleting its working folder tree at the end of a run, silently
// and for good (never into the recycle bin).
#pragma once

#include <cstddef>

namespace platform {

inline constexpr unsigned kShellDelete = 3;               // FO_DELETE
inline constexpr unsigned kShellSilent = 0x0004;          // FOF_SILENT: no progress window
inline constexpr unsigned kShellNoConfirmation = 0x0010;  // FOF_NOCONFIRMATION: no questions
inline constexpr unsigned kShellNoErrorUi = 0x0200;       // FOF_NOERRORUI: no error box
// FOF_ALLOWUNDO (0x0040) has no constant on purpose: nothing here goes to the recycle bin.

// Room of the source list: one path of at most 260 characters and the two NULs that end a
// list of sources.
inline constexpr std::size_t kShellSourceRoom = 260 + 2;

// What the caller fills of SHFILEOPSTRUCTA. The owner window, the target and every other field
// are always empty.
struct ShellFileRequest {
    unsigned operation = 0;
    // Paths, each ended by a NUL, the list ended by a second NUL. The last two characters are
    // forced to NUL before the request goes out, so a list can never run past the buffer.
    char source[kShellSourceRoom] = {};
    unsigned flags = 0;
};

// Runs the request and returns the shell's result: 0 when the operation succeeded. Whether some
// part of it was aborted is not reported.
//
// Callers must not hand the Windows shell a tree that holds a symbolic link or junction: it
// deletes through such a link, and under Wine it even empties and removes the folder a link
// points to.
//
// The POSIX backend knows only the delete: every source is removed with its whole tree, a
// symbolic link as the link itself, never what it points to. The result is then 0 when nothing
// of any source is left, otherwise the errno of the first entry that stayed (ENOENT for a source
// that does not exist), and EINVAL for any other operation.
int RunShellFileOperation(const ShellFileRequest& request);

}  // namespace platform
