// What becomes of the process when the program itself faults.
//
// Windows swallows a fault that happens inside a window callback (a window procedure called
// from inside CreateWindow, SendMessage or a sent message taken by GetMessage): the callback
// returns as if nothing had happened and the program goes on in a state nobody planned for. For
// the launcher that meant a box with an empty bar that never went away. And a fault that is not
// swallowed ends a process in the system's crash reporting (a dialog on Windows, the debugger
// under Wine), which may itself wait for a user. So the launcher asks to be ended at once
// instead, with a status of its own that says what happened; its folder stays for a later
// start to collect.
#pragma once

namespace platform {

// From now on a fault ends the process at once with status: on Windows a hardware fault
// (access violation, illegal or privileged instruction, integer division by zero, stack
// overflow, in-page error, misalignment, array bounds) in the program's own image, whatever
// frame it happens in, callbacks included; any exception that nothing handles; std::terminate
// and abort(). A fault inside a system DLL that the DLL handles itself (some probe memory
// that way) is left to it. Once per process, before the first window.
//
// The host port has no such swallowing and no crash dialog: a fault ends the process by its
// signal, as always (a shell sees 128 + the signal), which is as distinct, and what the
// sanitizers of the test builds rely on. Nothing is installed there.
void EndProcessOnFault(int status);

}  // namespace platform
