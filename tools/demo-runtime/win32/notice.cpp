#include "notice.h"

#include <windows.h>

namespace demo {

namespace {

constexpr const char* kNoticeClass = "QvbNotice";
constexpr UINT_PTR kCloseTimer = 1;

struct NoticeState {
    std::string text;  // with "\r\n" line breaks
    bool closed = false;
};

LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<NoticeState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        InflateRect(&area, -12, -10);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        if (state != nullptr)
            DrawTextA(dc, state->text.c_str(), static_cast<int>(state->text.size()), &area,
                      DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kCloseTimer) {
            KillTimer(window, kCloseTimer);
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        if (state != nullptr) state->closed = true;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

void ShowNotice(const std::string& caption, const std::string& text, unsigned milliseconds) {
    NoticeState state;
    for (char c : text) {
        if (c == '\n') state.text += '\r';
        state.text += c;
    }

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = NoticeProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kNoticeClass;
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;

    constexpr int width = 520;
    constexpr int height = 220;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kNoticeClass, caption.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                  x, y, width, height, nullptr, nullptr, instance, &state);
    if (window == nullptr) return;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (milliseconds == 0) {
        DestroyWindow(window);
        return;
    }

    // Closed by the timer or by the user (the close box destroys the window through the
    // default processing); either way the loop ends with the window.
    SetTimer(window, kCloseTimer, milliseconds, nullptr);
    MSG message;
    while (!state.closed && GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace demo
