#include "platform/ui.h"

#include <windows.h>
#include <commctrl.h>

#include "platform/progress_bar.h"

namespace platform {

namespace {

constexpr const char* kFrameClass = "qvb_installer_frame";

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }
HWND Hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// Dialogs made from templates have the dialog manager's class.
bool IsDialogWindow(HWND window) {
    char name[16] = {};
    return GetClassNameA(window, name, sizeof name) > 0 && lstrcmpA(name, "#32770") == 0;
}

}  // namespace

// The glue between the window procedures and the objects: the object lives in the window's
// user data from the first message on, and is detached before the window goes away, so no
// message ever reaches a half-destroyed object.
struct WindowBackend {
    static LRESULT CALLBACK FrameProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
        if (id == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            auto* frame = static_cast<TFrameWindow*>(create->lpCreateParams);
            frame->handle = reinterpret_cast<WindowHandle>(window);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
        }
        auto* frame = reinterpret_cast<TFrameWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (frame != nullptr) {
            if (id == WM_CREATE) return OnFrameCreate(*frame) ? 0 : -1;
            MessageResult result = 0;
            if (frame->Dispatch(TMessage{id, wParam, lParam}, result)) return result;
        }
        return DefWindowProcA(window, id, wParam, lParam);
    }

    // The client is made while the frame is being created, so that the client's set-up has run
    // when the creation of the main window returns.
    static bool OnFrameCreate(TFrameWindow& frame) {
        if (!frame.client || !frame.client->Create(&frame)) return false;
        if (frame.sizeToClient) {
            RECT client{};
            GetWindowRect(Hwnd(frame.client->Handle()), &client);
            RECT outer{0, 0, client.right - client.left, client.bottom - client.top};
            const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(Hwnd(frame.handle), GWL_STYLE));
            const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(Hwnd(frame.handle), GWL_EXSTYLE));
            AdjustWindowRectEx(&outer, style, FALSE, exStyle);
            SetWindowPos(Hwnd(frame.handle), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (!frame.iconResource.empty()) {
            // Shared icons belong to the system, which frees them with the module; destroying
            // one ourselves would be the fault.
            HANDLE large = LoadImageA(Instance(), frame.iconResource.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON), LR_SHARED);
            HANDLE small = LoadImageA(Instance(), frame.iconResource.c_str(), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
            if (large != nullptr) SendMessageA(Hwnd(frame.handle), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
            if (small != nullptr)
                SendMessageA(Hwnd(frame.handle), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        }
        return true;
    }

    static INT_PTR CALLBACK DialogProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
        if (id == WM_INITDIALOG) {
            auto* dialog = reinterpret_cast<TDialog*>(lParam);
            dialog->handle = reinterpret_cast<WindowHandle>(window);
            SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
            dialog->SetupWindow();
            // The focus goes where the dialog manager puts it by default.
            return TRUE;
        }
        auto* dialog = reinterpret_cast<TDialog*>(GetWindowLongPtrA(window, DWLP_USER));
        if (dialog == nullptr) return FALSE;
        MessageResult result = 0;
        if (!dialog->Dispatch(TMessage{id, wParam, lParam}, result)) return FALSE;
        SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
        return TRUE;
    }

    static void Detach(TWindow& window) {
        HWND hwnd = Hwnd(window.handle);
        if (hwnd == nullptr || !IsWindow(hwnd)) return;
        SetWindowLongPtrA(hwnd, window.isDialog ? DWLP_USER : GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
        window.handle = 0;
    }
};

TWindow::~TWindow() { WindowBackend::Detach(*this); }

void TWindow::Show(int command) {
    if (handle != 0) ShowWindow(Hwnd(handle), command);
}

bool TWindow::IsVisible() const { return handle != 0 && IsWindowVisible(Hwnd(handle)) != FALSE; }

void TWindow::BringToTop() {
    if (handle != 0) BringWindowToTop(Hwnd(handle));
}

bool TWindow::SetTimer(unsigned id, unsigned milliseconds) {
    return handle != 0 && ::SetTimer(Hwnd(handle), id, milliseconds, nullptr) != 0;
}

bool TWindow::KillTimer(unsigned id) { return handle != 0 && ::KillTimer(Hwnd(handle), id) != FALSE; }

bool TWindow::PostQuit(int status) {
    // GetMessage returns 0 for WM_QUIT whichever window it was posted to; its wParam is the
    // loop's result.
    return PostMessageA(Hwnd(handle), WM_QUIT, static_cast<WPARAM>(status), 0) != FALSE;
}

MessageResult TWindow::DefaultProcessing(const TMessage& message) {
    if (handle == 0) return 0;
    // For a dialog this is what the dialog manager ends in for a message it has no use of its
    // own for; calling it from inside the dialog procedure does not recurse into it.
    return DefWindowProcA(Hwnd(handle), message.id, message.wParam, message.lParam);
}

TDialog::TDialog(int templateId, std::string hostCaption)
    : templateId(templateId), hostCaption(std::move(hostCaption)) {
    isDialog = true;
}

TDialog::~TDialog() = default;

bool TDialog::Create(TWindow* ownerWindowObject) {
    owner = ownerWindowObject;
    // Owned, not a child: a popup owned by the hidden frame still shows on its own, and goes
    // with the frame.
    HWND ownerWindow = owner != nullptr ? Hwnd(owner->Handle()) : nullptr;
    HWND window = CreateDialogParamA(Instance(), MAKEINTRESOURCEA(templateId), ownerWindow,
                                     &WindowBackend::DialogProc, reinterpret_cast<LPARAM>(this));
    return window != nullptr;
}

void TDialog::SetCaption(const std::string& caption) {
    if (handle != 0) SetWindowTextA(Hwnd(handle), caption.c_str());
}

WindowHandle TDialog::ControlHandle(int controlId) const {
    if (handle == 0) return 0;
    return reinterpret_cast<WindowHandle>(GetDlgItem(Hwnd(handle), controlId));
}

TFrameWindow::TFrameWindow(std::string title, std::unique_ptr<TDialog> client)
    : title(std::move(title)), client(std::move(client)) {}

TFrameWindow::~TFrameWindow() {
    // The client goes first, while its owner still exists.
    client.reset();
}

bool TFrameWindow::Create() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowBackend::FrameProc;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFrameClass;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Not WS_VISIBLE: the frame only ever shows through the application's show command.
    HWND window = CreateWindowExA(0, kFrameClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Instance(), this);
    return window != nullptr;
}

TApplication::TApplication(std::string name) : showCommand(SW_SHOWNORMAL), name(std::move(name)) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) showCommand = startup.wShowWindow;
    // The dialog templates name the progress bar's class, which exists only once the common
    // controls have registered it.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
}

TApplication::~TApplication() { mainWindow.reset(); }

int TApplication::Run() {
    InitMainWindow();
    if (!mainWindow || !mainWindow->Create()) return 1;
    mainWindow->Show(showCommand);
    AfterMainWindow();
    MSG message;
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

void ProcessPendingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The loop that runs later must still see it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        // A key pressed in a control of a modeless dialog goes to the dialog manager first, which
        // turns Escape into the dialog's cancel command; nothing else of the kind waits here.
        HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root != nullptr && root != message.hwnd && IsDialogWindow(root) && IsDialogMessageA(root, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void CaptureMouse(WindowHandle window) { SetCapture(Hwnd(window)); }

void ReleaseMouse() { ReleaseCapture(); }

CursorHandle ShowWaitCursor() {
    return reinterpret_cast<CursorHandle>(SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514))));  // IDC_WAIT
}

void RestoreCursor(CursorHandle previous) { SetCursor(reinterpret_cast<HCURSOR>(previous)); }

// The progress bar control of a dialog.

TProgressBar::TProgressBar(TDialog& parent, int controlId) : parent(parent), controlId(controlId) {}

TProgressBar::~TProgressBar() = default;

void TProgressBar::SetRange(int low, int high) {
    low_ = low;
    high_ = high;
    SendMessageA(Hwnd(parent.ControlHandle(controlId)), PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void TProgressBar::SetPosition(int position) {
    position_ = position;
    SendMessageA(Hwnd(parent.ControlHandle(controlId)), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TProgressBar::Repaint() {
    UpdateWindow(Hwnd(parent.ControlHandle(controlId)));
    UpdateWindow(Hwnd(parent.Handle()));
}

}  // namespace platform
