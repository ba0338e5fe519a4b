// Starting another program the way the shell does.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Posted to the window that ShellOpenWatched was given, once the started program and every
// process it started, and theirs, have ended (WM_APP + 0x51; both parameters 0).
inline constexpr unsigned kProgramsEndedMessage = 0x8051;

// What ShellOpenWatched achieved.
enum class ShellStart {
    Failed,     // nothing was started
    Watched,    // started, and kProgramsEndedMessage follows when its whole tree has ended
    Unwatched,  // started, but the shell gave no process to watch (a document opened through
                // an association, or a program already running that took the request over)
};

// Starts program with the parameter string as its command line and folder as its current
// folder, and returns without waiting for it (ShellExecuteA with the verb "open", no owner
// window, SW_SHOWNORMAL). True when the shell reports that it started the program (a result
// above 32); the caller keeps no handle to the new process.
//
// The parameter string is handed over unchanged: nothing is quoted or split, so a path with
// spaces inside it reaches the program as it stands.
//
// On the host port the program file is first made executable for its owner, since unpacked
// files carry no mode bits, and is then spawned with folder as its current folder and the
// parameter string as its one argument. The child is reaped when it ends, so none is left
// behind as a zombie of a launcher that runs on.
bool ShellOpen(const std::string& program, const std::string& parameters, const std::string& folder);

// ShellOpen, the same start (verb "open", the parameters, the folder, SW_SHOWNORMAL, no owner
// window, no message box on failure), and then the launcher's watch over it: once the started
// program and every process it started have ended, kProgramsEndedMessage is posted to
// notifyWindow, once. A helper that the program starts and that outlives it keeps the watch
// going; the message comes when the last of them has ended.
//
// On Windows the calling process puts itself into a job object before the start, so that the
// program and everything it starts belong to that job from their first instruction (no window
// in which a quick child could escape), and a thread of the backend learns from the job's
// completion port when the job holds no process but the caller. Processes started that way are
// not ended when the caller ends. Where the caller cannot join a job of its own (an older
// system that does not nest jobs), the program alone is put into the job right after its start.
//
// On the host port the calling process becomes the subreaper of its descendants (Linux), so
// that a helper whose parent has ended becomes its child instead of init's; a thread of the
// backend collects every child that ends until there is none left. It collects the caller's
// other children as well, so only a caller that starts nothing else may use it: the launcher.
ShellStart ShellOpenWatched(const std::string& program, const std::string& parameters, const std::string& folder,
                            std::uintptr_t notifyWindow);

}  // namespace platform
