// qvb-dll-runtime: a title's runtime program that, like many real ones, imports a DLL of its
// own that is unpacked beside it (qvb-runtime-helper.dll, a marker DLL). That the program runs
// at all shows the DLL was found in the working folder; the helper leaves its marker file when
// it is loaded. Then it arms the launcher's clean-up with the window handle after the last '?'
// of its parameters, as a runtime does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/command_line.h"
#include "platform/messages.h"

extern "C" __declspec(dllimport) int QvbMarkerReady();

int main() {
    if (QvbMarkerReady() != 1) return 1;
    const std::string parameters = platform::GetParameterText();
    const std::size_t last = parameters.rfind('?');
    if (last == std::string::npos) return 2;
    const std::uintptr_t window = std::strtoull(parameters.c_str() + last + 1, nullptr, 10);
    return platform::PostArmingMessage(window) ? 0 : 3;
}
