#include "platform/command_line.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

namespace {

// /proc/self/cmdline holds the arguments as the process received them, each ended by a NUL,
// so no caller has to pass argv down to where the command line is needed.
std::vector<std::string> ReadArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    for (char c : raw) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) arguments.push_back(current);
    return arguments;
}

std::string Join(const std::vector<std::string>& arguments, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        if (i > first) text += ' ';
        text += arguments[i];
    }
    return text;
}

}  // namespace

std::string GetCommandLineText() { return Join(ReadArguments(), 0); }

std::string GetParameterText() { return Join(ReadArguments(), 1); }

}  // namespace platform
