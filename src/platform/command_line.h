// The command line of the running program as the system handed it over.
//
// A program started by the shell gets one text, not an argument vector: the launcher's runtime
// finds the package path, the content file and the window handle inside that one text, and a
// path in it may hold spaces. These calls give the text back unsplit.
#pragma once

#include <string>

namespace platform {

// The whole command line, program name included (GetCommandLineA). The host port joins the
// process's arguments with single spaces.
std::string GetCommandLineText();

// The part after the program name, as a GUI program's entry receives it: the program name
// (quoted or not) and the blanks after it are dropped, the rest stays byte for byte. The host
// port joins the arguments after the first with single spaces.
std::string GetParameterText();

}  // namespace platform
