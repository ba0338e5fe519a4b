#include "platform/ui.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/posix/posted_messages.h"
#include "platform/progress_bar.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    WindowHandle window;
    unsigned id;
    std::chrono::milliseconds period;
    Clock::time_point due;
};

// The port's whole window system lives in one process and one thread, like the Windows
// program's user-interface thread; nothing here is touched by another thread.
struct WindowSystem {
    std::map<WindowHandle, TWindow*> windows;
    std::map<const TDialog*, const TProgressBar*> bars;
    std::vector<Timer> timers;
    // Windows keeps a visibility bit per window; so does the port.
    std::map<WindowHandle, bool> visible;
    // Handles of windows other than the one the process id names: above every process id.
    WindowHandle nextHandle = WindowHandle{1} << 32;
    bool processIdTaken = false;
    bool quit = false;
    int quitStatus = 0;
};

WindowSystem& System() {
    static WindowSystem system;
    return system;
}

// The arming signal's only way into the loop: a byte in a pipe that the loop polls. The write
// end is all the handler touches, and a write to a pipe is async-signal-safe.
int signalPipe[2] = {-1, -1};

// What a byte in the pipe means: the arming signal came, or another thread queued a message.
constexpr char kArmingByte = 1;
constexpr char kPostedByte = 2;

// Messages queued by other threads; the only state of the port that another thread touches.
struct PostedMessage {
    WindowHandle window;
    unsigned id;
};
struct PostedQueue {
    std::mutex lock;
    std::vector<PostedMessage> messages;
};

// Never destroyed: a watcher thread that the launcher detached (launch.cpp) may post while the
// exit handlers run after main has returned, and a queue they had destroyed would be written
// after its end.
PostedQueue& Posted() {
    static PostedQueue* const queue = new PostedQueue;
    return *queue;
}

void OnArmingSignal(int) {
    const int saved = errno;
    const char byte = kArmingByte;
    // A full pipe drops the byte: the loop has a whole backlog of arming messages to read
    // already, and one more restarts the same timer.
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

struct sigaction previousAction {};

WindowHandle TakeHandle(bool wantsProcessId) {
    WindowSystem& system = System();
    if (wantsProcessId && !system.processIdTaken) {
        system.processIdTaken = true;
        return static_cast<WindowHandle>(getpid());
    }
    return system.nextHandle++;
}


// Asked once: the bar is drawn after every item, and the launcher's standard error stays what
// it was at the start.
bool StderrIsTerminal() {
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

// One line on the terminal: the caption, then the bar, as the dialog would show them.
void DrawDialogLine(const TDialog& dialog) {
    if (!StderrIsTerminal()) return;
    std::string line = "\r" + dialog.HostCaption();
    const auto bar = System().bars.find(&dialog);
    if (bar != System().bars.end()) {
        const TProgressBar& progress = *bar->second;
        constexpr int kWidth = 40;
        const int span = progress.High() - progress.Low();
        int filled = 0;
        int percent = 0;
        if (span > 0) {
            const int done = std::clamp(progress.Position() - progress.Low(), 0, span);
            filled = done * kWidth / span;
            percent = done * 100 / span;
        }
        line += " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
        line += std::to_string(percent) + "%";
    }
    line += "\x1b[K";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void EraseDialogLine() {
    if (!StderrIsTerminal()) return;
    static const char kErase[] = "\r\x1b[K";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kErase, sizeof kErase - 1);
}

}  // namespace

namespace posix {

void PostToLoop(std::uintptr_t window, unsigned message) {
    {
        PostedQueue& queue = Posted();
        std::lock_guard<std::mutex> lock(queue.lock);
        queue.messages.push_back({window, message});
    }
    const char byte = kPostedByte;
    // A full pipe already wakes the loop, which then takes the whole queue.
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
    }
}

}  // namespace posix

struct WindowBackend {
    static void Register(TWindow& window, WindowHandle handle) {
        window.handle = handle;
        System().windows[handle] = &window;
    }

    static void Detach(TWindow& window) {
        if (window.handle == 0) return;
        WindowSystem& system = System();
        if (window.IsVisible() && window.isDialog) EraseDialogLine();
        std::erase_if(system.timers, [&](const Timer& timer) { return timer.window == window.handle; });
        system.windows.erase(window.handle);
        system.visible.erase(window.handle);
        if (window.handle == static_cast<WindowHandle>(getpid())) system.processIdTaken = false;
        window.handle = 0;
    }

    static void Deliver(WindowHandle handle, const TMessage& message) {
        auto found = System().windows.find(handle);
        if (found == System().windows.end()) return;
        TWindow& window = *found->second;
        MessageResult result = 0;
        if (!window.Dispatch(message, result)) window.DefaultProcessing(message);
    }

    static void SetupDialog(TDialog& dialog) { dialog.SetupWindow(); }
};

namespace {

void Deliver(WindowHandle handle, const TMessage& message) { WindowBackend::Deliver(handle, message); }

std::map<WindowHandle, bool>& Visibility() { return System().visible; }

}  // namespace

TWindow::~TWindow() {
    WindowBackend::Detach(*this);
}

void TWindow::Show(int command) {
    if (handle == 0) return;
    const bool visible = command != kShowHide;
    const bool was = IsVisible();
    Visibility()[handle] = visible;
    if (!isDialog) return;
    if (visible) {
        DrawDialogLine(static_cast<const TDialog&>(*this));
    } else if (was) {
        EraseDialogLine();
    }
}

bool TWindow::IsVisible() const {
    if (handle == 0) return false;
    auto found = Visibility().find(handle);
    return found != Visibility().end() && found->second;
}

void TWindow::BringToTop() {}

bool TWindow::SetTimer(unsigned id, unsigned milliseconds) {
    if (handle == 0) return false;
    auto& timers = System().timers;
    std::erase_if(timers, [&](const Timer& timer) { return timer.window == handle && timer.id == id; });
    // Windows raises periods below 10 ms to 10 ms; a period of 0 would fire without end here.
    const std::chrono::milliseconds period(std::max(milliseconds, 10u));
    timers.push_back(Timer{handle, id, period, Clock::now() + period});
    return true;
}

bool TWindow::KillTimer(unsigned id) {
    if (handle == 0) return false;
    return std::erase_if(System().timers,
                         [&](const Timer& timer) { return timer.window == handle && timer.id == id; }) != 0;
}

bool TWindow::PostQuit(int status) {
    System().quit = true;
    System().quitStatus = status;
    return true;
}

MessageResult TWindow::DefaultProcessing(const TMessage&) { return 0; }

TDialog::TDialog(int templateId, std::string hostCaption)
    : templateId(templateId), hostCaption(std::move(hostCaption)) {
    isDialog = true;
}

TDialog::~TDialog() { WindowBackend::Detach(*this); }

bool TDialog::Create(TWindow* ownerWindow) {
    if (handle != 0) return false;
    owner = ownerWindow;
    // The first dialog answers to the process id: that is the handle the runtime program is
    // given, and a signal to it is the arming message.
    WindowBackend::Register(*this, TakeHandle(true));
    WindowBackend::SetupDialog(*this);
    return true;
}

WindowHandle TDialog::ControlHandle(int) const { return handle; }

void TDialog::SetCaption(const std::string& caption) {
    hostCaption = caption;
    if (IsVisible()) DrawDialogLine(*this);
}

TFrameWindow::TFrameWindow(std::string title, std::unique_ptr<TDialog> client)
    : title(std::move(title)), client(std::move(client)) {}

TFrameWindow::~TFrameWindow() {
    client.reset();
    WindowBackend::Detach(*this);
}

bool TFrameWindow::Create() {
    if (handle != 0 || !client) return false;
    WindowBackend::Register(*this, TakeHandle(false));
    return client->Create(this);
}

TApplication::TApplication(std::string name) : showCommand(kShowNormal), name(std::move(name)) {
    System().quit = false;
    System().quitStatus = 0;
    // The arming signal's default action would end the process: the handler is in place before
    // any runtime program can learn the handle. The pipe is closed on exec, so a started
    // program inherits none of it.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnArmingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, &previousAction);
}

TApplication::~TApplication() {
    mainWindow.reset();
    if (signalPipe[0] >= 0) {
        sigaction(SIGUSR1, &previousAction, nullptr);
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

int TApplication::Run() {
    InitMainWindow();
    if (!mainWindow || !mainWindow->Create()) return 1;
    mainWindow->Show(showCommand);
    AfterMainWindow();
    WindowSystem& system = System();
    while (!system.quit) {
        int timeout = -1;
        const auto now = Clock::now();
        for (const Timer& timer : system.timers) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
            const int wait = static_cast<int>(std::max<long long>(left, 0));
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        if (signalPipe[0] < 0 && timeout < 0) return 1;  // nothing could ever arrive
        pollfd wanted{signalPipe[0], POLLIN, 0};
        const int ready = poll(&wanted, signalPipe[0] >= 0 ? 1 : 0, timeout);
        if (ready < 0 && errno != EINTR) return 1;
        if (ready > 0 && (wanted.revents & POLLIN) != 0) {
            char bytes[64];
            const ssize_t count = read(signalPipe[0], bytes, sizeof bytes);
            for (ssize_t i = 0; i < count && !system.quit; ++i) {
                if (bytes[i] == kArmingByte) {
                    Deliver(static_cast<WindowHandle>(getpid()), TMessage{kArmingMessage, 0, 0});
                    continue;
                }
                std::vector<PostedMessage> taken;
                {
                    PostedQueue& queue = Posted();
                    std::lock_guard<std::mutex> lock(queue.lock);
                    taken.swap(queue.messages);
                }
                for (const PostedMessage& message : taken)
                    if (!system.quit) Deliver(message.window, TMessage{message.id, 0, 0});
            }
        }
        // Every due timer fires once and counts its next period from now, as Windows timers do.
        for (bool fired = true; fired && !system.quit;) {
            fired = false;
            const auto at = Clock::now();
            for (Timer& timer : system.timers) {
                if (timer.due > at) continue;
                timer.due = at + timer.period;
                const TMessage message{kTimerMessage, timer.id, 0};
                const WindowHandle window = timer.window;
                Deliver(window, message);  // may change the timer list
                fired = true;
                break;
            }
        }
    }
    return system.quitStatus;
}

void ProcessPendingMessages() {}

void CaptureMouse(WindowHandle) {}

void ReleaseMouse() {}

CursorHandle ShowWaitCursor() { return 0; }

void RestoreCursor(CursorHandle) {}

TProgressBar::TProgressBar(TDialog& parent, int controlId) : parent(parent), controlId(controlId) {
    System().bars[&parent] = this;
}

TProgressBar::~TProgressBar() {
    auto found = System().bars.find(&parent);
    if (found != System().bars.end() && found->second == this) System().bars.erase(found);
}

void TProgressBar::SetRange(int low, int high) {
    low_ = low;
    high_ = high;
}

void TProgressBar::SetPosition(int position) { position_ = position; }

void TProgressBar::Repaint() {
    if (parent.IsVisible()) DrawDialogLine(parent);
}

}  // namespace platform
