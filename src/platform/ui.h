// The window system as the launcher uses it: an application object with its message loop, a
// frame window that hosts one client window, a modeless dialog made from a resource template,
// timers, the mouse capture and the wait cursor.
//
// Each window class binds its message handlers through a static table of its own (see
// TResponseEntry); a message that no table of the class takes gets the platform's default
// processing (DefWindowProc for frames, the dialog manager's for dialogs).
//
// The POSIX backend has no windows. The whole process is one "window system": a window handle
// of the first dialog is the process id (so another process reaches it with a signal), the
// arming message 0x0401 arrives as SIGUSR1, timers are deadlines of the port's own loop, and a
// visible dialog is one line with its caption and progress bar on stderr when that is a
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// HWND on Windows; on the host port the process id for the first dialog, a number above any
// process id for every other window.
using WindowHandle = std::uintptr_t;
using CursorHandle = std::uintptr_t;
using MessageResult = std::intptr_t;

inline constexpr unsigned kTimerMessage = 0x0113;  // WM_TIMER; wParam carries the timer id

// Show commands (ShowWindow).
inline constexpr int kShowHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShow = 5;

struct TMessage {
    unsigned id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// True when message is a user's request to cancel what the window stands for: the Escape key
// pressed while the window has the focus (a key message, WM_KEYDOWN or, with no focus inside
// the active window, WM_SYSKEYDOWN, so that a tap counts as much as a held key), the dialog
// manager's cancel command (WM_COMMAND IDCANCEL, which it makes of Escape in a control), and
// the window manager's close button (the press on it, WM_NCLBUTTONDOWN with HTCLOSE; WM_SYSCOMMAND
// SC_CLOSE; WM_CLOSE). The host port sends
// none of these; an interruption stands for them there (platform/interrupt.h).
bool IsCancelRequest(const TMessage& message);

// One row of a class's message table: the message and the function that cracks it for the
// class's handler. Tables are plain static arrays, so binding costs no allocation and no
// virtual call per message.
template <class T>
struct TResponseEntry {
    unsigned message;
    MessageResult (*handler)(T& window, const TMessage& message);
};

// Looks message up in table; true (and the handler's result) when a row takes it.
template <class T, std::size_t N>
bool DispatchThroughTable(T& window, const TResponseEntry<T> (&table)[N], const TMessage& message,
                          MessageResult& result) {
    for (const TResponseEntry<T>& entry : table) {
        if (entry.message == message.id) {
            result = entry.handler(window, message);
            return true;
        }
    }
    return false;
}

struct WindowBackend;

class TWindow {
public:
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;
    // Destroys the window when it still exists; no message reaches this object afterwards.
    virtual ~TWindow();

    WindowHandle Handle() const { return handle; }

    // ShowWindow: the window becomes visible or invisible at once (no message loop needed).
    void Show(int command);
    bool IsVisible() const;
    // BringWindowToTop.
    void BringToTop();
    // SetTimer: the timer message with this id arrives every period until it is killed; setting
    // a timer with an id that runs already restarts its count.
    bool SetTimer(unsigned id, unsigned milliseconds);
    bool KillTimer(unsigned id);
    // Posts WM_QUIT to this window: the message loop ends with status as its result.
    bool PostQuit(int status);
    // What the window system does with a message that no handler takes.
    MessageResult DefaultProcessing(const TMessage& message);

protected:
    TWindow() = default;
    // Every message of the window comes here first: a class looks in its own table, then hands
    // the message to its base class. false means default processing.
    virtual bool Dispatch(const TMessage& message, MessageResult& result);

    WindowHandle handle = 0;
    bool isDialog = false;

    friend struct WindowBackend;
};

// A modeless dialog from a resource template of the executable.
class TDialog : public TWindow {
public:
    // hostCaption is what the host port draws as the dialog's caption, since it has no
    // resources; on Windows the template's own caption stands.
    TDialog(int templateId, std::string hostCaption);
    ~TDialog() override;

    // Creates the dialog window, owned by owner (may be null), not yet visible. SetupWindow runs
    // inside, before Create returns. False when the window could not be made.
    bool Create(TWindow* owner);

    int TemplateId() const { return templateId; }
    const std::string& HostCaption() const { return hostCaption; }
    // The window given to Create.
    TWindow* Owner() const { return owner; }
    // Replaces the caption (SetWindowText; on the host port the caption of the dialog's line,
    // drawn again at once when the dialog is visible).
    void SetCaption(const std::string& caption);
    // The window of the template's control with this id (0 when none).
    WindowHandle ControlHandle(int controlId) const;

protected:
    // The set-up hook: the window exists, no message has been handled yet.
    virtual void SetupWindow() {}

private:
    int templateId;
    std::string hostCaption;
    TWindow* owner = nullptr;

    friend struct WindowBackend;
};

// A top-level frame that hosts one client window and never shows on its own: the application
// shows it with its show command.
class TFrameWindow : public TWindow {
public:
    TFrameWindow(std::string title, std::unique_ptr<TDialog> client);
    ~TFrameWindow() override;

    // The frame takes its client's outer size when it is created.
    void SetSizeToClient(bool on) { sizeToClient = on; }
    // Large and small icon from the icon resource of this name.
    void SetIconResource(std::string name) { iconResource = std::move(name); }

    // Creates the frame (hidden) and then its client; the client's set-up runs inside.
    bool Create();

    TDialog* Client() const { return client.get(); }
    const std::string& Title() const { return title; }

private:
    std::string title;
    std::unique_ptr<TDialog> client;
    std::string iconResource;
    bool sizeToClient = false;

    friend struct WindowBackend;
};

class TApplication {
public:
    explicit TApplication(std::string name);
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    virtual ~TApplication();

    // Makes the main window (InitMainWindow), creates it, shows it with the show command, runs
    // AfterMainWindow and then the message loop until the quit message. Returns the quit
    // status; 1 when no main window could be made.
    int Run();

    const std::string& Name() const { return name; }
    TFrameWindow* MainWindow() const { return mainWindow.get(); }

protected:
    // The hook in which the application makes its main window.
    virtual void InitMainWindow() = 0;
    // Runs once the main window and its client exist, before the message loop starts, on the
    // program's own stack rather than inside a window callback: a fault inside a callback is
    // swallowed by Windows, so long work belongs here and not in a set-up hook.
    virtual void AfterMainWindow() {}
    void SetMainWindow(std::unique_ptr<TFrameWindow> frame) { mainWindow = std::move(frame); }

    // How the program was asked to show its main window (STARTUPINFO on Windows).
    int showCommand;

private:
    std::string name;
    std::unique_ptr<TFrameWindow> mainWindow;
};

// Handles the messages waiting for the calling thread's windows (PeekMessage, TranslateMessage,
// DispatchMessage) and returns when none is left, without waiting for more. Lets a thread that
// waits for workers keep its windows answering and its key state current, so that Windows does
// not take a long unpacking for a hung program, and so that the user's cancel reaches them (a
// key in a control of a dialog goes to the dialog manager first, which makes Escape the
// dialog's cancel command). A quit message found on the way is posted again for the message
// loop. The host port delivers its messages only in its own loop; there
// nothing is waiting for a dialog before that loop runs, so this does nothing.
void ProcessPendingMessages();

// Mouse capture and the cursor, for TWaitCursor. The host port has neither: capture does
// nothing and the cursor handles are 0.
void CaptureMouse(WindowHandle window);
void ReleaseMouse();
// Shows the system's wait cursor (LoadCursor(NULL, IDC_WAIT)); returns the cursor it replaced.
CursorHandle ShowWaitCursor();
void RestoreCursor(CursorHandle previous);

}  // namespace platform
