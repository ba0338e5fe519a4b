#include "platform/command_line.h"

#include <windows.h>

namespace platform {

std::string GetCommandLineText() {
    const char* line = GetCommandLineA();
    return line != nullptr ? std::string(line) : std::string();
}

std::string GetParameterText() {
    const std::string line = GetCommandLineText();
    std::size_t i = 0;
    // The program name ends at the closing quote when it begins with one (a quoted name may
    // hold spaces), otherwise at the first blank; the C runtime cuts a GUI program's command
    // line the same way before it calls WinMain.
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') ++i;
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

}  // namespace platform
