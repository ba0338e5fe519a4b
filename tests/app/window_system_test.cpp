// The window system as the launcher drives it, on the real backend: dialogs from the
// launcher's own template, handlers bound through a class's table, the arming message from
// outside, timers and the quit status of the message loop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/messages.h"
#include "platform/ui.h"

namespace {

using platform::MessageResult;
using platform::TMessage;

constexpr unsigned kQuickTimer = 7;
constexpr unsigned kQuickPeriodMs = 20;
constexpr int kQuitStatus = 7;

class TRecordingDialog : public platform::TDialog {
public:
    explicit TRecordingDialog(std::vector<std::string>& journal)
        : TDialog(QVB_DIALOG_PROGRESS, QVB_PROGRESS_CAPTION), journal(journal) {}

    std::vector<std::string>& journal;
    std::function<void(TRecordingDialog&)> onSetup;

protected:
    void SetupWindow() override {
        TDialog::SetupWindow();
        journal.push_back("setup");
        if (onSetup) onSetup(*this);
    }
    bool Dispatch(const TMessage& message, MessageResult& result) override {
        return platform::DispatchThroughTable(*this, table, message, result) || TDialog::Dispatch(message, result);
    }

private:
    MessageResult OnArm() {
        journal.push_back("arm");
        SetTimer(kQuickTimer, kQuickPeriodMs);
        return 0;
    }
    void OnTimer(unsigned id) {
        journal.push_back("timer " + std::to_string(id));
        KillTimer(id);
        if (id != kQuickTimer) return;
        journal.push_back(Owner()->IsVisible() ? "frame visible" : "frame hidden");
        Owner()->PostQuit(kQuitStatus);
    }

    static const platform::TResponseEntry<TRecordingDialog> table[2];
};

const platform::TResponseEntry<TRecordingDialog> TRecordingDialog::table[2] = {
    {platform::kArmingMessage, [](TRecordingDialog& dialog, const TMessage&) { return dialog.OnArm(); }},
    {platform::kTimerMessage,
     [](TRecordingDialog& dialog, const TMessage& message) -> MessageResult {
         dialog.OnTimer(static_cast<unsigned>(message.wParam));
         return 0;
     }},
};

class TTestApp : public platform::TApplication {
public:
    explicit TTestApp(std::function<std::unique_ptr<platform::TFrameWindow>()> makeFrame)
        : TApplication("window_system_test"), makeFrame(std::move(makeFrame)) {}

protected:
    void InitMainWindow() override {
        showCommand = platform::kShowHide;
        if (auto frame = makeFrame()) SetMainWindow(std::move(frame));
    }

private:
    std::function<std::unique_ptr<platform::TFrameWindow>()> makeFrame;
};

struct TDialogRun {
    std::vector<std::string> journal;
    int status = -1;
};

// Runs an application whose hidden frame hosts a recording dialog set up by onSetup.
void RunDialog(TDialogRun& run, std::function<void(TRecordingDialog&)> onSetup) {
    TTestApp app([&] {
        auto dialog = std::make_unique<TRecordingDialog>(run.journal);
        dialog->onSetup = onSetup;
        return std::make_unique<platform::TFrameWindow>("window_system_test", std::move(dialog));
    });
    run.status = app.Run();
    ASSERT_NE(app.MainWindow(), nullptr);
}

TEST(WindowSystem, MessagesPostedDuringSetupAreHandledOnceTheLoopRuns) {
    TDialogRun run;
    RunDialog(run, [](TRecordingDialog& dialog) {
        // As a runtime program that posts before the start-up has ended.
        dialog.journal.push_back(platform::PostArmingMessage(dialog.Handle()) ? "posted" : "not posted");
        dialog.journal.push_back("setup ends");
    });
    EXPECT_EQ(run.status, kQuitStatus);
    const std::vector<std::string> expected = {"setup", "posted", "setup ends", "arm", "timer 7", "frame hidden"};
    EXPECT_EQ(run.journal, expected);
}

TEST(WindowSystem, TimerSetAgainBeforeItFiresFiresOnce) {
    TDialogRun run;
    RunDialog(run, [](TRecordingDialog& dialog) {
        platform::PostArmingMessage(dialog.Handle());
        platform::PostArmingMessage(dialog.Handle());
    });
    EXPECT_EQ(run.status, kQuitStatus);
    const std::vector<std::string> expected = {"setup", "arm", "arm", "timer 7", "frame hidden"};
    EXPECT_EQ(run.journal, expected);
}

TEST(WindowSystem, DialogShowsDuringSetupWhileItsFrameStaysHidden) {
    TDialogRun run;
    bool shownInSetup = false;
    bool frameShownInSetup = true;
    bool hiddenAgain = false;
    RunDialog(run, [&](TRecordingDialog& dialog) {
        dialog.Show(platform::kShow);
        shownInSetup = dialog.IsVisible();
        frameShownInSetup = dialog.Owner()->IsVisible();
        dialog.Show(platform::kShowHide);
        hiddenAgain = !dialog.IsVisible();
        platform::PostArmingMessage(dialog.Handle());
    });
    EXPECT_TRUE(shownInSetup);
    EXPECT_FALSE(frameShownInSetup);
    EXPECT_TRUE(hiddenAgain);
    EXPECT_EQ(run.journal.back(), "frame hidden");
}

TEST(WindowSystem, EveryDialogHasItsProgressControl) {
    TDialogRun run;
    platform::WindowHandle control = 0;
    RunDialog(run, [&](TRecordingDialog& dialog) {
        control = dialog.ControlHandle(QVB_CONTROL_PROGRESS);
        platform::PostArmingMessage(dialog.Handle());
    });
    EXPECT_NE(control, 0u);
}

TEST(WindowSystem, RunWithoutMainWindowEndsWithStatusOne) {
    TTestApp app([] { return std::unique_ptr<platform::TFrameWindow>(); });
    EXPECT_EQ(app.Run(), 1);
}

}  // namespace
