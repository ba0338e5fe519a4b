// Starting another program the way the shell does.
#pragma once

#include <string>

namespace platform {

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

}  // namespace platform
