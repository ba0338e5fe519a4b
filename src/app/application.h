// The launcher's application shell: the application object, its hidden main frame and the
// progress dialog whose set-up does the whole unpack-and-launch work.
//
// Started, the program shows the small progress box, unpacks the package behind its own image
// into a fresh working folder, starts the runtime program from there and hides the box again.
// It then waits without a visible window until the runtime posts the arming message to the
// box; 5000 ms after the last one it removes the working folder and quits with status 0. When
// no runtime program could be started, nothing would ever arm it: it then removes the folder
// it made and quits at once with status 1. When the runtime and every process it started have
// ended without arming it, it arms the clean-up itself and quits after it with status 2. A
// user who cancels while the box is shown (Escape, the window manager's close, Ctrl-C on the
// host port) stops the start: no runtime is started, the folder is removed at once, status 3.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/resource.h"
#include "package/extraction_pass.h"
#include "platform/progress_bar.h"
#include "platform/ui.h"

inline constexpr const char* kApplicationName = "qvb_installer";
inline constexpr const char* kLogoIconName = "QVB_LOGO";
inline constexpr int kProgressDialogTemplate = QVB_DIALOG_PROGRESS;
inline constexpr int kProgressControlId = QVB_CONTROL_PROGRESS;
inline constexpr int kProgressLow = 0;
inline constexpr int kProgressHigh = 100;
inline constexpr unsigned kCleanupTimerId = 666;
inline constexpr unsigned kCleanupDelayMs = 5000;
// Exit statuses: 0 after the clean-up that the runtime armed; kNoRuntimeStatus when the
// start-up started no runtime program (nothing to unpack from, no working folder, the runtime's
// own item or its content file's item did not come out whole, the system refused the start);
// kRuntimeGoneStatus when the runtime and every process it started ended without ever posting
// the arming message, and the launcher armed the clean-up itself.
inline constexpr int kCleanupStatus = 0;
inline constexpr int kNoRuntimeStatus = 1;
inline constexpr int kRuntimeGoneStatus = 2;
// kCancelledStatus when the user cancelled the start before the runtime was started.
inline constexpr int kCancelledStatus = 3;
// A fault of the launcher's own ended it at once (platform/faults.h); its folder stays for a
// later start to collect.
inline constexpr int kFaultStatus = 4;
// The box's caption once a cancelled start takes longer than a moment to stop.
inline constexpr const char* kStoppingCaption = "Vorgang wird abgebrochen...";

// The run's working folder, remembered for the clean-up once the runtime has been started.
extern std::string cleanupFolder;

// A test's way into the start-up: called with the name of each step as the start-up reaches it,
// "setup" inside the dialog's set-up hook (a window callback), "startup" when the start-up
// work begins (outside any callback) and "unpacking" when the bar first moves past its start
// (the pass's own thread, some of the items written and the runtime not yet started). Null in
// the launcher; only a test program built on this shell sets it, to fault or to stop at a
// chosen step and watch what the launcher does or leaves.
using TStartupStepHook = void (*)(const char* step);
extern TStartupStepHook startupStepHook;

// While it lives, the mouse goes to the given window and the wait cursor shows.
class TWaitCursor {
public:
    // window may be 0: then only the cursor changes.
    explicit TWaitCursor(platform::WindowHandle window);
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
    ~TWaitCursor();

private:
    platform::CursorHandle previousCursor = 0;
    platform::WindowHandle capturedWindow = 0;
};

// The progress dialog (template 2000 with the progress bar 101).
class Tqvb_installerDlgClient : public platform::TDialog {
public:
    Tqvb_installerDlgClient();
    ~Tqvb_installerDlgClient() override;

    platform::TProgressBar& ProgressBar() { return *progressBar; }
    // What the start-up's extraction pass reports its progress to: the dialog's own bar, and
    // its caption once a cancel takes a while.
    TPassObserver& PassProgress() { return passProgress; }
    // Raised by the user's cancel while the start-up may still be cancelled.
    const TPassCancel& Cancel() const { return cancel; }

    // The start-up: unpacks the package, starts the runtime and hides the box. Run once, by the
    // application, after the main window's creation has returned and before the message loop.
    void RunStartup();

protected:
    // Only the platform's own dialog set-up: the work of the start-up does not belong inside a
    // window callback, where Windows swallows a fault and the box would stay for ever.
    void SetupWindow() override;
    bool Dispatch(const platform::TMessage& message, platform::MessageResult& result) override;

private:
    // The bar, and the caption that tells of a cancel still stopping.
    class TStartupProgress : public TProgressBarObserver {
    public:
        TStartupProgress(platform::TProgressBar& bar, Tqvb_installerDlgClient& dialog)
            : TProgressBarObserver(bar), dialog_(dialog) {}
        void Position(int position) override;
        void Stopping() override;

    private:
        Tqvb_installerDlgClient& dialog_;
        bool pastStart_ = false;
    };

    // Escape, the close button, the dialog's cancel: stops the start while it may be stopped.
    void OnCancel();
    platform::MessageResult OnArmCleanup(std::uintptr_t wParam, std::intptr_t lParam);
    // The started runtime and all it started have ended (platform::kProgramsEndedMessage).
    void OnRuntimeGone();
    void OnTimer(unsigned timerId);
    // Ends the message loop: through the main window, which owns the dialog.
    void Quit(int status);

    std::unique_ptr<platform::TProgressBar> progressBar;
    TStartupProgress passProgress;
    TPassCancel cancel;
    // From the start of the start-up until the runtime's start: what a cancel can still stop.
    bool cancellable = false;
    // The runtime has posted the arming message at least once.
    bool armedByRuntime = false;
    // The clean-up timer runs because the runtime's whole tree ended unarmed.
    bool armedByLauncher = false;

    static const platform::TResponseEntry<Tqvb_installerDlgClient> responseTable[3];
};

// The main frame: never visible, titled with the application's name, sized to its client.
class TSDIDecFrame : public platform::TFrameWindow {
public:
    TSDIDecFrame(const std::string& title, std::unique_ptr<Tqvb_installerDlgClient> client);
};

class Tqvb_installerApp : public platform::TApplication {
public:
    Tqvb_installerApp();

protected:
    void InitMainWindow() override;
    // The dialog's start-up, outside every window callback.
    void AfterMainWindow() override;

private:
    Tqvb_installerDlgClient* dialog = nullptr;
};
