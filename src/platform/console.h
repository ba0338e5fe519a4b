// The tools' console: whether a standard stream is shown to a person.
//
// The launcher itself never writes to a console; the build tool uses this to decide whether a
// progress line that redraws itself in place makes sense, since escape-free carriage returns
// piled up in a log file or a pipe are only noise.
#pragma once

namespace platform {

enum class StandardStream { Output, Error };

// True when the stream is a terminal (a console window on Windows, a tty on the host). False
// for files, pipes and the null device: under Windows a redirection to NUL is a character
// device too, so the console test asks for a console mode rather than the device type.
bool IsTerminal(StandardStream stream);

}  // namespace platform
