#include "app/application.h"

#include <optional>

#include "base/path_helpers.h"
#include "package/file_container.h"
#include "platform/interrupt.h"
#include "platform/launch.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "workdir/leftovers.h"
#include "workdir/removal.h"
#include "workdir/run_lock.h"

std::string cleanupFolder;
TStartupStepHook startupStepHook = nullptr;

namespace {

void ReachStep(const char* step) {
    if (startupStepHook != nullptr) startupStepHook(step);
}

}  // namespace

TWaitCursor::TWaitCursor(platform::WindowHandle window) {
    if (window != 0) {
        platform::CaptureMouse(window);
        capturedWindow = window;
    }
    previousCursor = platform::ShowWaitCursor();
}

TWaitCursor::~TWaitCursor() {
    platform::RestoreCursor(previousCursor);
    if (capturedWindow != 0) platform::ReleaseMouse();
}

// WM_USER + 1 doubles as the dialog manager's DM_SETDEFID; bound here, it never reaches the
// dialog manager, which would otherwise take it as a change of the default button.
const platform::TResponseEntry<Tqvb_installerDlgClient> Tqvb_installerDlgClient::responseTable[3] = {
    {platform::kTimerMessage,
     [](Tqvb_installerDlgClient& dialog, const platform::TMessage& message) -> platform::MessageResult {
         dialog.OnTimer(static_cast<unsigned>(message.wParam));
         return 0;
     }},
    {platform::kArmingMessage,
     [](Tqvb_installerDlgClient& dialog, const platform::TMessage& message) -> platform::MessageResult {
         return dialog.OnArmCleanup(message.wParam, message.lParam);
     }},
    {platform::kProgramsEndedMessage,
     [](Tqvb_installerDlgClient& dialog, const platform::TMessage&) -> platform::MessageResult {
         dialog.OnRuntimeGone();
         return 0;
     }},
};

Tqvb_installerDlgClient::Tqvb_installerDlgClient()
    : TDialog(kProgressDialogTemplate, QVB_PROGRESS_CAPTION),
      progressBar(std::make_unique<platform::TProgressBar>(*this, kProgressControlId)),
      passProgress(*progressBar, *this) {}

Tqvb_installerDlgClient::~Tqvb_installerDlgClient() = default;

bool Tqvb_installerDlgClient::Dispatch(const platform::TMessage& message, platform::MessageResult& result) {
    // Taken before the dialog manager sees them: its default for a close is a cancel command
    // that a modeless dialog ignores.
    if (platform::IsCancelRequest(message)) {
        OnCancel();
        result = 0;
        return true;
    }
    return platform::DispatchThroughTable(*this, responseTable, message, result) || TDialog::Dispatch(message, result);
}

void Tqvb_installerDlgClient::SetupWindow() {
    TDialog::SetupWindow();
    ReachStep("setup");
}

void Tqvb_installerDlgClient::RunStartup() {
    ReachStep("startup");
    // Until the runtime has been started, the user may cancel: with the box's Escape key or
    // close button, which arrive while the extraction pumps the box's messages, and on the
    // host port with Ctrl-C.
    cancellable = true;
    platform::CatchInterrupts();
    cancel.FollowInterrupts();
    Show(platform::kShow);
    std::optional<TWaitCursor> waitCursor(std::in_place, Handle());
    BringToTop();

    progressBar->SetRange(kProgressLow, kProgressHigh);

    // The container picks (and makes) the working folder; its destructor frees everything the
    // unpacking held, so it goes before the wait cursor does.
    auto container = std::make_unique<TFileContainer>(true);
    // Marked and locked at once, so that a later start collects it should this run be killed,
    // and never while it lives.
    MarkAndLockWorkFolder(container->workFolder);

    // The package is the running program's own file.
    char folder[kMaxPath] = {};
    std::string packagePath = GetProgramFolder(folder);
    AddTrailingBackslash(packagePath);
    std::string programName;
    GetFileName(platform::GetProgramPath(), programName);
    packagePath += programName;

    // The pass moves the dialog's bar and paints it after each move.
    container->UnpackAndLaunch(packagePath, Handle(), &passProgress, &cancel);
    // From here on nothing is cancelled: the runtime runs, or the launcher ends anyway.
    cancellable = false;
    platform::StopCatchingInterrupts();
    const bool runtimeStarted = container->lastLaunch.runtimeStarted;
    const bool cancelled = container->lastLaunch.cancelled;

    cleanupFolder = container->workFolder;
    Show(platform::kShowHide);
    container.reset();
    waitCursor.reset();

    // Cancelled: the user wants out, now. No runtime was started and none of the folder is
    // needed; it goes at once through the same removal, and earlier runs' leftovers wait for
    // a start that runs.
    if (cancelled) {
        if (!cleanupFolder.empty()) RemoveWorkFolder(cleanupFolder.c_str());
        Quit(kCancelledStatus);
        return;
    }

    // Folders that earlier runs left marked, since a file in them was held at their clean-up:
    // nothing else would ever remove them. Done once the runtime is on its way, so it never
    // waits for them; this run's own folder and unmarked ones are left alone.
    if (!cleanupFolder.empty()) {
        std::string base = cleanupFolder.substr(0, cleanupFolder.size() - 1);
        base = base.substr(0, base.find_last_of('\\') + 1);
        CollectMarkedLeftovers(base, cleanupFolder);
    }

    // Only the runtime program ever arms the clean-up. Without one the program would wait
    // hidden for ever and leave its folder behind, so it tidies up and ends now. The quit is
    // posted: the message loop, which has not started yet, ends as soon as it does.
    if (!runtimeStarted) {
        if (!cleanupFolder.empty()) RemoveWorkFolder(cleanupFolder.c_str());
        Quit(kNoRuntimeStatus);
    }
}

void Tqvb_installerDlgClient::OnCancel() {
    // Once the runtime has been started there is nothing to stop; a second cancel finds the
    // first one raised and changes nothing.
    if (!cancellable) return;
    cancel.Raise();
}

void Tqvb_installerDlgClient::TStartupProgress::Position(int position) {
    TProgressBarObserver::Position(position);
    if (position > kProgressLow && !pastStart_) {
        pastStart_ = true;
        ReachStep("unpacking");
    }
}

void Tqvb_installerDlgClient::TStartupProgress::Stopping() {
    dialog_.SetCaption(kStoppingCaption);
    Bar().Repaint();
}

platform::MessageResult Tqvb_installerDlgClient::OnArmCleanup(std::uintptr_t, std::intptr_t) {
    // Setting the running timer again restarts its count: the clean-up follows the last arming.
    armedByRuntime = true;
    armedByLauncher = false;
    SetTimer(kCleanupTimerId, kCleanupDelayMs);
    return 0;
}

void Tqvb_installerDlgClient::OnRuntimeGone() {
    // A runtime that armed the clean-up keeps its timer: its helpers' files stay until 5000 ms
    // after the last arming, as always. One that never armed it never will, nor will anything it
    // started: without this the launcher would wait hidden for ever and keep the folder. The
    // same timer and the same removal follow, as if the runtime had armed it just now.
    if (armedByRuntime || armedByLauncher) return;
    armedByLauncher = true;
    SetTimer(kCleanupTimerId, kCleanupDelayMs);
}

void Tqvb_installerDlgClient::OnTimer(unsigned timerId) {
    DefaultProcessing(platform::TMessage{platform::kTimerMessage, timerId, 0});
    if (timerId != kCleanupTimerId) return;
    // Killed first: the removal may take longer than a period, and the clean-up runs once.
    KillTimer(kCleanupTimerId);
    RemoveWorkFolder(cleanupFolder.c_str());
    Quit(armedByLauncher ? kRuntimeGoneStatus : kCleanupStatus);
}

void Tqvb_installerDlgClient::Quit(int status) {
    platform::TWindow* mainWindow = Owner();
    if (mainWindow != nullptr) {
        mainWindow->PostQuit(status);
    } else {
        PostQuit(status);
    }
}

TSDIDecFrame::TSDIDecFrame(const std::string& title, std::unique_ptr<Tqvb_installerDlgClient> client)
    : TFrameWindow(title, std::move(client)) {
    SetSizeToClient(true);
    SetIconResource(kLogoIconName);
}

Tqvb_installerApp::Tqvb_installerApp() : TApplication(kApplicationName) {}

void Tqvb_installerApp::InitMainWindow() {
    // Whatever the program was started with (maximised, normal): its main window never shows.
    showCommand = platform::kShowHide;
    auto client = std::make_unique<Tqvb_installerDlgClient>();
    dialog = client.get();
    SetMainWindow(std::make_unique<TSDIDecFrame>(Name(), std::move(client)));
}

void Tqvb_installerApp::AfterMainWindow() {
    if (dialog != nullptr && dialog->Handle() != 0) dialog->RunStartup();
}
