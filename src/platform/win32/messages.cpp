#include "platform/messages.h"

#include <windows.h>

namespace platform {

bool PostArmingMessage(std::uintptr_t window) {
    // Posted, not sent: the runtime must not block on a launcher that is busy or gone.
    return PostMessageA(reinterpret_cast<HWND>(window), kArmingMessage, 0, 0) != FALSE;
}

namespace {

constexpr const char* kListenerClass = "QvbArmingListener";

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kArmingMessage) {
        auto* count = reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (count != nullptr) ++*count;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

struct ArmingListener::State {
    HWND window = nullptr;
    int count = 0;
};

ArmingListener::ArmingListener() : state_(std::make_unique<State>()) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ListenerProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kListenerClass;
    // A second listener of the same program finds the class already registered.
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    // A hidden top-level window rather than a message-only one: another process can post to
    // either by handle, but the launcher's own window is an ordinary one too.
    state_->window = CreateWindowExA(0, kListenerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                                     nullptr);
    if (state_->window == nullptr) return;
    SetWindowLongPtrA(state_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state_->count));
    window_ = reinterpret_cast<std::uintptr_t>(state_->window);
}

ArmingListener::~ArmingListener() {
    if (state_->window != nullptr) DestroyWindow(state_->window);
}

int ArmingListener::Received() const { return state_->count; }

bool ArmingListener::Wait(unsigned limitMs) {
    if (window_ == 0) return false;
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    while (state_->count == 0) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (state_->count != 0) break;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    }
    return true;
}

}  // namespace platform
