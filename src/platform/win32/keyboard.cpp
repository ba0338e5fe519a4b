#include "platform/keyboard.h"

#include <windows.h>

namespace platform {

bool IsEscapeKeyDown() {
    // GetKeyState, not GetAsyncKeyState: the state of the thread's input, which is what the
    // user pressed while this program had the keyboard.
    return (static_cast<unsigned short>(GetKeyState(VK_ESCAPE)) & 0x8000u) != 0;
}

void SetEscapeKeyDown(bool down) {
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return;
    keys[VK_ESCAPE] = down ? 0x80 : 0x00;
    SetKeyboardState(keys);
}

}  // namespace platform
