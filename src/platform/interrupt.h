// Interruption of a long tool run by the user: Ctrl-C or a termination request.
//
// A build interrupted half-way must not leave its temporary archives and its partial output
// behind, and removing them needs the ordinary code paths (open handles closed, owners
// destroyed). So the interruption only raises a flag here; the long loops ask for it, stop,
// unwind, and the program then ends as the interruption asked.
#pragma once

namespace platform {

// From now on SIGINT and SIGTERM (on Windows Ctrl-C and Ctrl-Break at the console) raise the
// flag instead of ending the process. The tools call it once per process; the launcher while
// its start-up may still be cancelled.
void CatchInterrupts();

// An interruption ends the process again as it did before CatchInterrupts (the default
// actions); the flag stays as it is. The launcher's start-up is over: past it, an interruption
// cancels nothing.
void StopCatchingInterrupts();

// True once an interruption has arrived.
bool InterruptRequested();

// Ends the process as the interruption would have ended it, once the caller has cleaned up:
// by the same signal with its default action on POSIX (so that a shell sees the signal),
// with STATUS_CONTROL_C_EXIT on Windows. Returns only when no interruption arrived.
void EndAsInterrupted();

}  // namespace platform
