#include "platform/window_probe.h"

#include <windows.h>
#include <commctrl.h>

namespace platform {

namespace {

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct VisibleCount {
    DWORD processId;
    int count;
};

BOOL CALLBACK CountVisible(HWND window, LPARAM context) {
    auto* visible = reinterpret_cast<VisibleCount*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == visible->processId && IsWindowVisible(window)) ++visible->count;
    return TRUE;
}

}  // namespace

bool DescribeWindow(std::uintptr_t handle, int controlId, TWindowDescription& out) {
    out = TWindowDescription{};
    HWND window = reinterpret_cast<HWND>(handle);
    if (window == nullptr || !IsWindow(window)) return false;
    out.exists = true;
    out.className = ClassOf(window);
    // WM_GETTEXT across processes is answered by the system itself, so this works while the
    // owner is busy.
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    out.caption = caption;
    out.visible = IsWindowVisible(window) != FALSE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    out.processId = processId;
    if (HWND control = GetDlgItem(window, controlId); control != nullptr) {
        out.hasControl = true;
        out.controlClass = ClassOf(control);
        out.controlVisible = IsWindowVisible(control) != FALSE;
        DWORD_PTR position = 0;
        if (SendMessageTimeoutA(control, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 10000, &position) != 0)
            out.controlPosition = static_cast<int>(position);
    }
    VisibleCount visible{processId, 0};
    EnumWindows(&CountVisible, reinterpret_cast<LPARAM>(&visible));
    out.visibleWindowsOfProcess = visible.count;
    return true;
}

bool WaitForWindowIdle(std::uintptr_t handle, unsigned limitMs) {
    HWND window = reinterpret_cast<HWND>(handle);
    DWORD_PTR result = 0;
    // A sent message is delivered only when the owning thread asks for messages.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &result) != 0;
}

bool PostTimerMessage(std::uintptr_t window, unsigned timerId) {
    return PostMessageA(reinterpret_cast<HWND>(window), WM_TIMER, timerId, 0) != FALSE;
}

}  // namespace platform
