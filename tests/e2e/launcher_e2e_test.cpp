// The launcher run end to end, as a user starts it: the real program, packed by qvbpack around
// a runtime program, started as the desktop starts programs (with a show command), and watched
// from outside only: its exit status, the working folder in the temporary folder, what the
// runtime found and saw, and what is left afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "eventually.h"
#include "platform/files.h"
#include "platform/folder_use.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRunLimitMs = 120000;  // only against a hang: a run takes seconds
constexpr long long kCleanupDelayMs = 5000;
// Timers may fire a scheduler tick early; the clean-up must not come sooner than this.
constexpr long long kTimerSlackMs = 100;
constexpr const char* kMarkerName = "fgk579434l.dat";
constexpr const char* kContentName = "start.crt";

// Window styles as the window system reports them.
constexpr std::uint32_t kPopup = 0x80000000u;
constexpr std::uint32_t kChild = 0x40000000u;
constexpr std::uint32_t kCaption = 0x00C00000u;
constexpr std::uint32_t kVisible = 0x10000000u;
constexpr std::uint32_t kSystemMenu = 0x00080000u;
constexpr std::uint32_t kModalFrame = 0x00000080u;  // DS_MODALFRAME
constexpr std::uint32_t kExDialogModalFrame = 0x00000001u;

long long WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A host path as one spelling: the system's separators, no redundant parts, lower case.
std::string Normal(const fs::path& path) {
    fs::path normal = path;
    return Lower(normal.make_preferred().lexically_normal().string());
}

// "name: value" lines of a runtime's report; the last of a repeated name wins, except that
// every value is kept in all.
struct TReport {
    std::map<std::string, std::string> last;
    std::multimap<std::string, std::string> all;

    std::string operator[](const std::string& name) const {
        auto found = last.find(name);
        return found == last.end() ? std::string() : found->second;
    }
    std::vector<std::string> Values(const std::string& name) const {
        std::vector<std::string> values;
        for (auto [it, end] = all.equal_range(name); it != end; ++it) values.push_back(it->second);
        return values;
    }
};

TReport ReadReport(const fs::path& path) {
    TReport report;
    std::istringstream in(qvbtest::ReadHostFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        report.last[line.substr(0, colon)] = line.substr(colon + 2);
        report.all.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return report;
}

std::vector<std::string> EntriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

// One title in a scratch folder of its own, with a temporary folder of its own for the run.
class LauncherEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        temp = scratch.Host("tmp");
        fs::create_directories(TempFolder());
        environment.SetTempFolder(TempFolder().string());
        WriteTitleFiles();
    }

    fs::path TempFolder() const { return temp; }
    fs::path WorkFolder() const { return TempFolder() / "qvbrun_1"; }
    fs::path Title() const { return scratch.Host("title\\demo title.exe"); }
    fs::path ReportFile() const { return scratch.Host("report.txt"); }

    // A content file, a settings file, a few data files, a raw picture and a luggage file.
    void WriteTitleFiles() {
        fs::create_directories(scratch.Host("source"));
        fs::create_directories(scratch.Host("title"));
        qvbtest::WriteHostFile(scratch.Host("source\\start.crt"), "content of the demo title\n");
        qvbtest::WriteHostFile(scratch.Host("source\\settings.ini"), "[title]\nname=demo\n");
        for (int i = 1; i <= 3; ++i)
            qvbtest::WriteHostFile(scratch.Host("source\\data" + std::to_string(i) + ".dat"),
                                   std::string(4096 * i, static_cast<char>('a' + i)));
        qvbtest::WriteHostFile(scratch.Host("source\\picture.raw"), std::string(64 * 48, '\x7f'));
        qvbtest::WriteHostFile(scratch.Host("source\\readme.txt"), "shipped beside the title\n");
    }

    // Runs a program of the build to its end; its status, or nullopt when it never ended.
    static std::optional<int> RunTool(const std::string& program, const std::vector<std::string>& arguments) {
        qvbtest::TChildProcess tool;
        if (!tool.Start(program, arguments, platform::kShowNormal)) return std::nullopt;
        int status = 0;
        if (!tool.Wait(kRunLimitMs, status)) {
            tool.Kill();
            return std::nullopt;
        }
        return status;
    }

    // Packs the title around runtime with qvbpack, as a title's build does; extraItems are
    // further listed items, after the usual ones, and moreArguments go at the end;
    // contentStored, when given, is the content file's stored path.
    void Pack(const std::string& runtime, const std::vector<fs::path>& extraItems = {},
              const std::vector<std::string>& moreArguments = {}, const std::string& contentStored = std::string()) {
        const std::string content =
            scratch.Host("source\\start.crt").string() + (contentStored.empty() ? std::string() : "=" + contentStored);
        std::vector<std::string> arguments = {"build",     "-q",
                                              "-o",        Title().string(),
                                              "--launcher", launcherProgram,
                                              "--runtime", runtime,
                                              "--content", content,
                                              "--item",    scratch.Host("source\\settings.ini").string()};
        for (int i = 1; i <= 3; ++i) {
            arguments.push_back("--item");
            arguments.push_back(scratch.Host("source\\data" + std::to_string(i) + ".dat").string());
        }
        for (const fs::path& item : extraItems) {
            arguments.push_back("--item");
            arguments.push_back(item.string());
        }
        arguments.push_back("--raw");
        arguments.push_back(scratch.Host("source\\picture.raw").string());
        arguments.push_back("--luggage");
        arguments.push_back(scratch.Host("source\\readme.txt").string() + "=C:\\readme.txt");
        arguments.insert(arguments.end(), moreArguments.begin(), moreArguments.end());
#ifndef _WIN32
        // The host port's launcher and runtimes are host programs, not the Windows launcher
        // and Windows programs that qvbpack expects for a title.
        if (std::find(arguments.begin(), arguments.end(), "--force") == arguments.end()) arguments.push_back("--force");
#endif
        ASSERT_EQ(RunTool(platform::FromHostPath(QVB_E2E_QVBPACK), arguments), std::optional<int>(0));
        ASSERT_TRUE(fs::exists(Title()));
        // qvbpack writes a file, not a program: on the host it must be made runnable, as a
        // title's installation would.
        fs::permissions(Title(), fs::perms::owner_exec, fs::perm_options::add);
    }

    // Starts the title as the desktop does and waits for its end. goneAt is when the working
    // folder was first seen gone (0 when it never went).
    struct TRun {
        std::optional<int> status;
        std::uint32_t processId = 0;
        bool folderSeen = false;
        long long goneAt = 0;
        long long endedAt = 0;  // when its end was seen
    };

    TRun Start(const fs::path& program, int showCommand) {
        TRun run;
        qvbtest::TChildProcess launcher;
        if (!launcher.Start(platform::FromHostPath(program.string()), {}, showCommand)) return run;
        run.processId = launcher.Id();
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
        for (;;) {
            const bool ended = launcher.Wait(20, status);
            const bool exists = fs::exists(WorkFolder());
            if (exists) run.folderSeen = true;
            if (!exists && run.folderSeen && run.goneAt == 0) run.goneAt = WallClockMs();
            if (ended) {
                run.endedAt = WallClockMs();
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                launcher.Kill();
                return run;
            }
        }
        run.status = status;
        return run;
    }

    // The runtime's report appears only when it has done its plan; a runtime may outlive the
    // launcher.
    TReport AwaitReport() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
        while (!fs::exists(ReportFile()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(fs::exists(ReportFile())) << "the runtime wrote no report";
        return ReadReport(ReportFile());
    }

    void UseProbe(const std::string& plan) {
        environment.Set("QVB_PROBE_PLAN", plan);
        environment.Set("QVB_PROBE_REPORT", ReportFile().string());
    }

    fs::path ChildReportFile() const { return scratch.Host("child report.txt"); }

    // The probe starts a helper of itself that follows childPlan and outlives it.
    void UseProbeWithHelper(const std::string& plan, const std::string& childPlan) {
        UseProbe(plan);
        environment.Set("QVB_PROBE_CHILD_PLAN", childPlan);
        environment.Set("QVB_PROBE_CHILD_REPORT", ChildReportFile().string());
    }

    TReport AwaitReportAt(const fs::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
        while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(fs::exists(path)) << "no report at " << path;
        return ReadReport(path);
    }

    qvbtest::ScratchFolder scratch;
    qvbtest::ScopedEnvironment environment;
    // The temporary folder the launcher is given (scratch's "tmp" unless a test says otherwise).
    fs::path temp;
    // The launcher that Pack builds titles on.
    std::string launcherProgram = QVB_E2E_LAUNCHER;
};

TEST_F(LauncherEndToEnd, DemoTitleUnpacksStartsItsRuntimeAndRemovesTheFolder) {
    Pack(QVB_E2E_DEMO_RUNTIME);
    environment.Set("QVB_DEMO_NO_WAIT", "1");
    environment.Set("QVB_DEMO_REPORT", ReportFile().string());

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));

    const TReport report = AwaitReport();
    EXPECT_EQ(report["request"], "ok");
    EXPECT_EQ(report["content"], kContentName);
    EXPECT_EQ(report["content present"], "yes");
    // The runtime ran in the working folder, which held the listed items then.
    EXPECT_EQ(Normal(platform::ToHostPath(report["current folder"])), Normal(WorkFolder()));
    std::vector<std::string> files;
    for (const std::string& line : report.Values("file")) files.push_back(Lower(line.substr(line.rfind(' ') + 1)));
    for (const char* expected : {kContentName, "settings.ini", "data1.dat", "data2.dat", "data3.dat"})
        EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
    // The raw picture is read in place, never unpacked.
    EXPECT_EQ(std::find(files.begin(), files.end(), "picture.raw"), files.end());
    EXPECT_EQ(Normal(platform::ToHostPath(report["package"])), Normal(Title()));
    // With that path the runtime opened the title itself and read the picture out of it whole.
    EXPECT_EQ(report["package open"], "yes");
    const std::vector<std::string> raw = report.Values("raw item");
    ASSERT_EQ(raw.size(), 1u);
    const std::string wholePicture = std::to_string(64 * 48) + " of " + std::to_string(64 * 48) + " ";
    EXPECT_EQ(raw[0].rfind(wholePicture, 0), 0u) << raw[0];
    EXPECT_NE(Lower(raw[0]).find("picture.raw"), std::string::npos) << raw[0];

    EXPECT_TRUE(run.folderSeen);
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

#ifdef _WIN32
// Names with umlauts, written by a Windows program in its ANSI code page (1252 here), pass
// through qvbpack (which speaks UTF-8) into the title and come out of the launcher as the same
// names: the runtime, an ANSI program too, finds exactly them in its working folder.
TEST_F(LauncherEndToEnd, ItemNamesWithUmlautsArriveAsTheyWereWritten) {
    const std::string name = "gr\xFC\xDF" "e.txt";  // grüße.txt in code page 1252
    const std::string source = platform::FromHostPath(scratch.Host("source").string()) + "\\" + name;
    {
        platform::File file(source, platform::OpenMode::CreateAlways);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(platform::WriteFile(file.Get(), "Gr\xFC\xDF" "e\n", 6), 6);
    }
    Pack(QVB_E2E_DEMO_RUNTIME, {}, {"--item", source + "=C:\\Demo\\" + name});
    environment.Set("QVB_DEMO_NO_WAIT", "1");
    environment.Set("QVB_DEMO_REPORT", ReportFile().string());

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    const TReport report = AwaitReport();
    std::vector<std::string> files;
    for (const std::string& line : report.Values("file")) files.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << report["file"];
    EXPECT_EQ(std::find(files.begin(), files.end(), "gr\xC3\xBC\xC3\x9F" "e.txt"), files.end());
}
#endif

// Whatever the desktop asks for, the launcher shows no window once its start-up is over, and
// the handle its runtime gets is that of its progress dialog.
class LauncherShowCommand : public LauncherEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(LauncherShowCommand, RuntimeGetsTheHiddenProgressDialog) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    UseProbe("idle,describe,arm");

    const TRun run = Start(Title(), GetParam());
    ASSERT_EQ(run.status, std::optional<int>(0));
    const TReport report = AwaitReport();
    EXPECT_EQ(report["finished"], "ok");
    EXPECT_EQ(report["idle"], "yes");
    EXPECT_EQ(report["window exists"], "yes");
    EXPECT_EQ(report["window process"], std::to_string(run.processId));
#ifdef _WIN32
    EXPECT_EQ(report["window class"], "#32770");
    EXPECT_EQ(report["window caption"], "Daten werden geladen...");
    EXPECT_EQ(report["window visible"], "no");
    EXPECT_EQ(report["control present"], "yes");
    EXPECT_EQ(Lower(report["control class"]), "msctls_progress32");
    EXPECT_EQ(report["control position"], "100");
    EXPECT_EQ(report["visible windows of the launcher"], "0");
    // The box as its template makes it: a popup with a caption and a modal frame, and no system
    // menu, so its title bar has no close button.
    const std::uint32_t style = std::stoul(report["window style"], nullptr, 16);
    for (std::uint32_t bit : {kPopup, kCaption, kModalFrame})
        EXPECT_EQ(style & bit, bit) << std::hex << "style " << style << " lacks " << bit;
    EXPECT_EQ(style & kSystemMenu, 0u);
    EXPECT_EQ(std::stoul(report["window extended style"], nullptr, 16) & kExDialogModalFrame, kExDialogModalFrame);
    const std::uint32_t controlStyle = std::stoul(report["control style"], nullptr, 16);
    EXPECT_EQ(controlStyle & (kChild | kVisible), kChild | kVisible);
    // The template itself, exactly: popup, caption, modal frame, centred, to the foreground,
    // own font; a modal frame as extended style; one progress bar, a child with a thin border
    // (which the control draws in its own way at run time).
    EXPECT_EQ(report["template"], "80C00AC0 00000001 6,15 254x16 \"Daten werden geladen...\" 8 \"MS Sans Serif\"");
    const std::vector<std::string> items = {"101 msctls_progress32 \"Fortschrittsbalken1\" 50800000 00000000 3,5 248x8"};
    std::vector<std::string> seenItems = report.Values("template item");
    for (std::string& item : seenItems) {
        const std::size_t space = item.find(' ');
        const std::size_t next = item.find(' ', space + 1);
        if (space != std::string::npos && next != std::string::npos)
            item.replace(space + 1, next - space - 1, Lower(item.substr(space + 1, next - space - 1)));
    }
    EXPECT_EQ(seenItems, items);
    // Its owner is the main frame: titled with the application's name and hidden.
    EXPECT_EQ(report["owner present"], "yes");
    EXPECT_EQ(report["owner caption"], "qvb_installer");
    EXPECT_EQ(report["owner visible"], "no");
    // The program's icon: one image, 32 x 32 in 16 colours.
    const std::vector<std::string> logo = {"32x32 16 colours 4 bits"};
    EXPECT_EQ(report.Values("logo image"), logo);
#endif
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

INSTANTIATE_TEST_SUITE_P(AsTheDesktopAsks, LauncherShowCommand,
                         ::testing::Values(platform::kShowNormal, platform::kShowMaximized),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == platform::kShowMaximized ? std::string("Maximized")
                                                                           : std::string("Normal");
                         });

#ifdef _WIN32
// A title with the publisher's icon, version strings and box text runs the same flow as any
// other, and its box shows the given caption: read from the window, as the user sees it, and
// from the template in the title's file. The icon group holds the .ico file's four images.
TEST_F(LauncherEndToEnd, BrandedTitleShowsItsBoxTextAndRunsTheSameFlow) {
    Pack(QVB_E2E_PROBE_RUNTIME, {},
         {"--icon", QVB_E2E_BRAND_ICON, "--box-text", "Loading...", "--product-name", "Mein Spiel", "--company-name",
          "Beispiel GmbH", "--file-version", "2.1.0.7"});
    UseProbe("idle,describe,arm");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    const TReport report = AwaitReport();
    EXPECT_EQ(report["finished"], "ok");
    EXPECT_EQ(report["window class"], "#32770");
    EXPECT_EQ(report["window caption"], "Loading...");
    EXPECT_EQ(report["window visible"], "no");
    EXPECT_EQ(report["control position"], "100");
    EXPECT_EQ(report["owner caption"], "qvb_installer");
    // Only the caption differs from the launcher's own template.
    EXPECT_EQ(report["template"], "80C00AC0 00000001 6,15 254x16 \"Loading...\" 8 \"MS Sans Serif\"");
    EXPECT_EQ(report.Values("template item").size(), 1u);
    // As icotool -l lists tests/fixtures/brand-icon.ico.
    const std::vector<std::string> logo = {"16x16 16 colours 4 bits", "32x32 16 colours 4 bits",
                                           "48x48 0 colours 32 bits", "256x256 0 colours 32 bits"};
    EXPECT_EQ(report.Values("logo image"), logo);
    EXPECT_TRUE(run.folderSeen);
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty());
}
#endif

TEST_F(LauncherEndToEnd, CleanupFollowsTheLastOfTwoArmingMessages) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    UseProbe("arm,sleep:3000,arm");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    const TReport report = AwaitReport();
    ASSERT_EQ(report["finished"], "ok");
    const std::vector<std::string> armed = report.Values("armed at");
    ASSERT_EQ(armed.size(), 2u);
    const long long second = std::stoll(armed[1]);
    ASSERT_NE(run.goneAt, 0) << "the working folder never went";
    // Not 5000 ms after the first message, but after the second; and only once, since the
    // program ended with that clean-up.
    EXPECT_GE(run.goneAt, second + kCleanupDelayMs - kTimerSlackMs);
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

#ifdef _WIN32
// Only timer 666 is the clean-up's: any other timer message is left to default processing, and
// the launcher goes on waiting for the arming message.
TEST_F(LauncherEndToEnd, ForeignTimerMessageChangesNothing) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    UseProbe("idle,timer:7,timer:665,sleep:1000,idle,describe,arm");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    const TReport report = AwaitReport();
    EXPECT_EQ(report["finished"], "ok");
    EXPECT_EQ(report["timer 7"], "posted");
    EXPECT_EQ(report["timer 665"], "posted");
    // Still there, still waiting, and the folder still in place while the runtime ran.
    EXPECT_EQ(report["window exists"], "yes");
    EXPECT_EQ(report["window class"], "#32770");
    ASSERT_NE(run.goneAt, 0);
    EXPECT_GE(run.goneAt, std::stoll(report["armed at"]) + kCleanupDelayMs - kTimerSlackMs);
}

// Timer 666 is the clean-up's own: a timer message with that id, posted from outside and without
// any arming message, runs the clean-up at once, and the launcher ends with status 0.
TEST_F(LauncherEndToEnd, TimerMessage666FromOutsideRunsTheCleanup) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    UseProbe("idle,timer:666,sleep:2000,describe");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    const TReport report = AwaitReport();
    EXPECT_EQ(report["idle"], "yes");
    EXPECT_EQ(report["timer 666"], "posted");
    EXPECT_TRUE(report.Values("armed at").empty()) << "nothing armed the clean-up";
    // Two seconds after the message the launcher's window is gone: it ended on the message, not
    // on any later event.
    EXPECT_EQ(report["window exists"], "no");
    // The clean-up ran: the folder is gone, or, where the running runtime's own program file
    // could not be deleted, it stays marked as one whose removal failed.
    EXPECT_TRUE(!fs::exists(WorkFolder()) || fs::exists(WorkFolder() / kMarkerName));
}
#endif

TEST_F(LauncherEndToEnd, FileHeldOpenThroughTheCleanupStillEndsTheLauncher) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    // Held until the launcher has ended and the test has looked, not for a fixed time: on a
    // busy machine the clean-up 5000 ms after the arming came after a hold of 9000 ms had ended.
    const fs::path release = scratch.Host("release");
    environment.Set("QVB_PROBE_RELEASE", release.string());
    UseProbe(std::string("arm,hold:") + kContentName + ":await");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
#ifdef _WIN32
    // Windows keeps an open file (and the running runtime's own program file): the folder stays,
    // marked as one whose removal failed.
    EXPECT_TRUE(fs::exists(WorkFolder() / kMarkerName));
#else
    // The host removes names of open files: nothing stays.
    EXPECT_FALSE(fs::exists(WorkFolder()));
#endif
    qvbtest::WriteHostFile(release, "");
    const TReport report = AwaitReport();
    EXPECT_EQ(report[std::string("held ") + kContentName], "yes");
    EXPECT_EQ(report["released"], "yes");
}

TEST_F(LauncherEndToEnd, OneWorkerAndFourGiveTheRuntimeTheSameFolder) {
    // Items large enough that several are being unpacked at once, and that the box is pumped
    // while they are.
    std::vector<fs::path> large;
    for (int i = 1; i <= 4; ++i) {
        std::string bytes(1536 * 1024 + i, '\0');
        std::uint32_t state = static_cast<std::uint32_t>(i);
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 23);
        }
        large.push_back(scratch.Host("source\\large" + std::to_string(i) + ".bin"));
        qvbtest::WriteHostFile(large.back(), bytes);
    }
    Pack(QVB_E2E_DEMO_RUNTIME, large);
    environment.Set("QVB_DEMO_NO_WAIT", "1");
    environment.Set("QVB_DEMO_REPORT", ReportFile().string());

    std::vector<std::vector<std::string>> seen;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " workers");
        environment.Set("QVB_THREADS", std::string(threads));
        fs::remove(ReportFile());
        const TRun run = Start(Title(), platform::kShowNormal);
        ASSERT_EQ(run.status, std::optional<int>(0));
        const TReport report = AwaitReport();
        std::vector<std::string> files = report.Values("file");
        for (std::string& line : files) line = Lower(line);
        std::sort(files.begin(), files.end());
        // Size, time and name of each large item as the runtime found it.
        for (int i = 1; i <= 4; ++i) {
            const std::string size = std::to_string(1536 * 1024 + i) + " ";
            const std::string name = " large" + std::to_string(i) + ".bin";
            EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& line) {
                return line.rfind(size, 0) == 0 && line.size() > name.size() &&
                       line.compare(line.size() - name.size(), name.size(), name) == 0;
            })) << "large" << i << ".bin whole";
        }
        // The launcher's marker, empty, made at the run's start (so its time is the run's own):
        // kept apart from the items, whose times come from the title.
        const auto marker = std::partition(files.begin(), files.end(), [](const std::string& line) {
            return line.size() < 15 || line.compare(line.size() - 15, 15, " fgk579434l.dat") != 0;
        });
        ASSERT_EQ(files.end() - marker, 1) << "one marker file";
        EXPECT_EQ(marker->rfind("0 ", 0), 0u) << *marker;
        files.erase(marker, files.end());
        std::sort(files.begin(), files.end());
        seen.push_back(files);
        EXPECT_FALSE(fs::exists(WorkFolder()));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0].size(), 6u + 4u) << "the runtime, the content, the settings, three data files, four large ones";
}

TEST_F(LauncherEndToEnd, LauncherWithoutPackageEndsAtOnceWithStatusOne) {
    const fs::path bare = scratch.Host("title\\qvb_installer.exe");
    fs::copy_file(QVB_E2E_LAUNCHER, bare);

    const TRun run = Start(bare, platform::kShowNormal);
    EXPECT_EQ(run.status, std::optional<int>(1));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

TEST_F(LauncherEndToEnd, RuntimeThatCannotStartEndsAtOnceWithStatusOne) {
    // Not a program at all: the shell refuses to start it.
    qvbtest::WriteHostFile(scratch.Host("source\\broken.exe"), "this is not a program\n");
    // qvbpack refuses such a runtime unless told it is meant.
    Pack(scratch.Host("source\\broken.exe").string(), {}, {"--force"});

    const TRun run = Start(Title(), platform::kShowNormal);
    EXPECT_EQ(run.status, std::optional<int>(1));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

// A runtime that ends at once without arming the launcher: the launcher arms the clean-up
// itself when the runtime's whole tree has ended, removes the folder 5000 ms later and says so
// with its own status.
TEST_F(LauncherEndToEnd, RuntimeThatEndsWithoutArmingIsCleanedUpAfterIt) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    UseProbe("");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(2));
    const TReport report = AwaitReport();
    ASSERT_EQ(report["finished"], "ok");
    const long long ended = std::stoll(report["finished at"]);
    ASSERT_NE(run.goneAt, 0) << "the working folder never went";
    EXPECT_GE(run.goneAt, ended + kCleanupDelayMs - kTimerSlackMs);
    // The end of a process reaches the launcher promptly; the rest is the same 5000 ms. How
    // promptly is a figure, not a bound: on a loaded machine any bound is a coin toss (3013 ms
    // past the 5000 was seen under a load of 55), and a launcher that never saw the end would
    // not have ended by itself with status 2.
    std::printf("the working folder went %lld ms after the runtime's end\n", run.goneAt - ended);
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

// A runtime that starts a helper and ends; the helper arms the launcher 2 s later and keeps a
// file open: exactly the flow of a runtime that arms it itself.
TEST_F(LauncherEndToEnd, HelperThatArmsAfterTheRuntimeEndedKeepsTheNormalFlow) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    UseProbeWithHelper("child", std::string("sleep:2000,arm,hold:") + kContentName + ":8000");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    const TReport runtime = AwaitReport();
    EXPECT_EQ(runtime["child"], "started");
    const TReport helper = AwaitReportAt(ChildReportFile());
    EXPECT_EQ(helper["finished"], "ok");
    EXPECT_EQ(helper[std::string("held ") + kContentName], "yes");
    const long long armed = std::stoll(helper["armed at"]);
    // The runtime itself ended before the helper armed the launcher, which waited on.
    EXPECT_LT(std::stoll(runtime["finished at"]), armed);
#ifdef _WIN32
    // The helper's file was held through the clean-up: the folder stays, marked.
    EXPECT_TRUE(fs::exists(WorkFolder() / kMarkerName));
#else
    ASSERT_NE(run.goneAt, 0) << "the working folder never went";
    EXPECT_GE(run.goneAt, armed + kCleanupDelayMs - kTimerSlackMs);
    EXPECT_FALSE(fs::exists(WorkFolder()));
#endif
}

// The content file's target path would reach 260 characters in this temporary folder, the
// runtime's would not: the runtime is not started on a title without its content, and the
// launcher cleans up and ends with status 1.
TEST_F(LauncherEndToEnd, ContentThatCannotComeOutStartsNoRuntime) {
    const std::string contentName = "the content of this title under a long name.crt";
    Pack(QVB_E2E_PROBE_RUNTIME, {}, {}, "C:\\Title\\" + contentName);
    UseProbe("arm");
    // temp + "qvbrun_1\\" + content name is exactly 260 characters.
    const std::size_t base = platform::FromHostPath(TempFolder().string()).size() + 1;
    const std::size_t wanted = 260 - std::string("qvbrun_1\\").size() - contentName.size();
    ASSERT_LT(base + 2, wanted);
    const fs::path longTemp = TempFolder() / std::string(wanted - base - 1, 't');
    fs::create_directories(longTemp);
    ASSERT_EQ(platform::FromHostPath(longTemp.string()).size() + 1, wanted);
    environment.SetTempFolder(longTemp.string());

    const TRun run = Start(Title(), platform::kShowNormal);
    EXPECT_EQ(run.status, std::optional<int>(1));
    EXPECT_FALSE(fs::exists(ReportFile())) << "the runtime ran";
    EXPECT_TRUE(EntriesOf(longTemp).empty()) << "left in the temporary folder: " << EntriesOf(longTemp)[0];
}

// The title's content path names a file that no entry becomes: the directory block at the
// offset in the trailer holds u32 magic, u8 flags, then the runtime and the content path, each
// a u16 length and its bytes; the content path's last letter is changed in place. The launcher
// starts no runtime on a title without its content file (a started probe would arm it, and the
// launcher would end with 0 after the clean-up), removes its folder and ends with status 1.
TEST_F(LauncherEndToEnd, ContentNameWithoutEntryStartsNoRuntime) {
    const std::string stored = std::string("C:\\Title\\") + kContentName;
    Pack(QVB_E2E_PROBE_RUNTIME, {}, {}, stored);
    UseProbe("arm");
    std::string bytes = qvbtest::ReadHostFile(Title());
    ASSERT_GT(bytes.size(), 4u);
    auto le = [&](std::size_t at, int width) {
        std::uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
        return static_cast<std::size_t>(value);
    };
    const std::size_t directory = le(bytes.size() - 4, 4);
    ASSERT_EQ(le(directory, 4), 666999u);
    const std::size_t runtimeLength = le(directory + 5, 2);
    const std::size_t contentAt = directory + 7 + runtimeLength;
    ASSERT_EQ(le(contentAt, 2), stored.size());
    ASSERT_EQ(bytes.substr(contentAt + 2, stored.size()), stored);
    bytes[contentAt + 2 + stored.size() - 1] = 'x';  // start.crx
    qvbtest::WriteHostFile(Title(), bytes);
    fs::permissions(Title(), fs::perms::owner_exec, fs::perm_options::add);

    const TRun run = Start(Title(), platform::kShowNormal);
    EXPECT_EQ(run.status, std::optional<int>(1));
    EXPECT_FALSE(fs::exists(ReportFile())) << "the runtime ran";
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

// Bytes as the probe reports a file it read: two lower-case hexadecimal digits each.
std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A runtime that opens levels\map1.txt, levels\deep\b.txt and plugins\p.dll from its current
// folder finds them, byte for byte, when the title names the two folders as items and says
// nothing else, in a manifest or on the command line; the clean-up removes the whole tree.
class FolderItemsEndToEnd : public LauncherEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(FolderItemsEndToEnd, KeepTheirTreeBesideTheRuntime) {
    const bool manifest = GetParam();
    const std::map<std::string, std::string> files = {
        {"levels\\map1.txt", "map one\r\n"},
        {"levels\\deep\\b.txt", "deep level b\n"},
        {"plugins\\p.dll", std::string("MZ\0\x01\xFF plugin", 11)},
    };
    for (const auto& [relative, bytes] : files) {
        fs::create_directories(scratch.Host("source\\" + relative).parent_path());
        qvbtest::WriteHostFile(scratch.Host("source\\" + relative), bytes);
    }
    if (manifest) {
        qvbtest::WriteHostFile(scratch.Host("source\\title.qvb"),
                               std::string("launcher \"") + QVB_E2E_LAUNCHER + "\"\n"
                               "output   \"../title/demo title.exe\"\n"
                               "runtime  \"" + QVB_E2E_PROBE_RUNTIME + "\"\n"
                               "content  start.crt\n"
                               "item     levels\n"
                               "item     plugins\n");
        std::vector<std::string> arguments = {"build", "-q", scratch.Host("source\\title.qvb").string()};
#ifndef _WIN32
        arguments.push_back("--force");  // the host port's launcher and runtime are host programs
#endif
        ASSERT_EQ(RunTool(platform::FromHostPath(QVB_E2E_QVBPACK), arguments), std::optional<int>(0));
        fs::permissions(Title(), fs::perms::owner_exec, fs::perm_options::add);
    } else {
        Pack(QVB_E2E_PROBE_RUNTIME, {scratch.Host("source\\levels"), scratch.Host("source\\plugins")});
    }
    UseProbe("read:levels\\map1.txt,read:levels\\deep\\b.txt,read:plugins\\p.dll,arm");

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    TReport report = AwaitReport();
    EXPECT_EQ(report["finished"], "ok");
    for (const auto& [relative, bytes] : files) EXPECT_EQ(report["read " + relative], HexOf(bytes)) << relative;
    EXPECT_TRUE(run.folderSeen);
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

INSTANTIATE_TEST_SUITE_P(GivenBy, FolderItemsEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Manifest" : "CommandLine");
                         });

// Places below the working folder that a title's directory may hold, written into it by hand
// over the places qvbpack wrote: each would leave the working folder, open a device or reach
// beyond a path's length. The launcher unpacks none of them, writes nothing outside its
// working folder, and runs the title as ever.
TEST_F(LauncherEndToEnd, HostileRelativePlacesAreRefusedAndNothingLandsOutsideTheWorkingFolder) {
    const std::vector<std::string> hostile = {
        "..\\escape1.txt", "a\\..\\..\\escape2.txt", "\\qvb-e2e-escape3.txt", "C:escape4.txt",
        "levels\\COM1",    "a\\nul.txt",            std::string(260, 'a'),
    };
    std::vector<std::string> more;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string name = "h" + std::to_string(i) + ".txt";
        qvbtest::WriteHostFile(scratch.Host("source\\" + name), "hostile " + std::to_string(i));
        more.push_back("--item-at");
        more.push_back(scratch.Host("source\\" + name).string() + "=place\\" + name);
    }
    Pack(QVB_E2E_PROBE_RUNTIME, {}, more);
    // No folder of a refused place was made either.
    // Nor did a place that starts at a root come out inside the working folder by another name.
    UseProbe(std::string("exists:levels,exists:a,exists:place,exists:qvb-e2e-escape3.txt,exists:C_escape4.txt,") +
             "exists:" + kContentName + ",arm");

    std::string bytes = qvbtest::ReadHostFile(Title());
    auto le32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
        return static_cast<std::size_t>(value);
    };
    const std::size_t directory = le32(bytes.size() - 4);
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        // An entry is its 260-byte path field, then its 260-byte altPath field.
        const std::string name = "h" + std::to_string(i) + ".txt";
        const std::string place = "place\\" + name + std::string(1, '\0');
        const std::size_t at = bytes.find(place, directory);
        ASSERT_NE(at, std::string::npos) << name;
        std::string field = hostile[i].substr(0, 260);
        field.resize(260, '\0');
        bytes.replace(at, 260, field);
    }
    qvbtest::WriteHostFile(Title(), bytes);
    fs::permissions(Title(), fs::perms::owner_exec, fs::perm_options::add);

    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0));
    TReport report = AwaitReport();
    EXPECT_EQ(report["finished"], "ok");
    EXPECT_EQ(report[std::string("exists ") + kContentName], "yes");
    for (const char* name : {"levels", "a", "place", "qvb-e2e-escape3.txt", "C_escape4.txt"})
        EXPECT_EQ(report[std::string("exists ") + name], "no") << name;
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
    std::vector<std::string> scratchEntries = EntriesOf(scratch.Host(""));
    std::sort(scratchEntries.begin(), scratchEntries.end());
    EXPECT_EQ(scratchEntries, (std::vector<std::string>{"report.txt", "source", "title", "tmp"}));
    EXPECT_FALSE(fs::exists(fs::path("/qvb-e2e-escape3.txt")));
}

// Working folders of earlier runs that carry the marker are removed at the next start, unless
// a file in one is still held; an unmarked one is never touched.
TEST_F(LauncherEndToEnd, MarkedLeftoversOfEarlierRunsAreCollectedAtTheNextStart) {
    for (const char* name : {"qvbrun_7", "qvbrun_8", "qvbrun_9"}) {
        fs::create_directories(TempFolder() / name);
        qvbtest::WriteHostFile(TempFolder() / name / "data.bin", "from an earlier run");
    }
    qvbtest::WriteHostFile(TempFolder() / "qvbrun_7" / kMarkerName, "");
    qvbtest::WriteHostFile(TempFolder() / "qvbrun_9" / kMarkerName, "");
    // Another process holds qvbrun_9's file.
    qvbtest::TChildProcess holder;
    ASSERT_TRUE(holder.Start(platform::FromHostPath(QVB_E2E_FILE_HOLDER),
                             {platform::FromHostPath((TempFolder() / "qvbrun_9" / "data.bin").string()),
                              platform::FromHostPath(scratch.Host("holder.ready").string()),
                              platform::FromHostPath(scratch.Host("holder.release").string())},
                             platform::kShowNormal));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
    while (!fs::exists(scratch.Host("holder.ready")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(scratch.Host("holder.ready")));

    Pack(QVB_E2E_PROBE_RUNTIME);
    UseProbe("arm");
    const TRun run = Start(Title(), platform::kShowNormal);
    EXPECT_EQ(run.status, std::optional<int>(0));
    EXPECT_FALSE(fs::exists(TempFolder() / "qvbrun_7"));
    EXPECT_EQ(qvbtest::ReadHostFile(TempFolder() / "qvbrun_8" / "data.bin"), "from an earlier run");
    EXPECT_FALSE(fs::exists(TempFolder() / "qvbrun_8" / kMarkerName));
    EXPECT_EQ(qvbtest::ReadHostFile(TempFolder() / "qvbrun_9" / "data.bin"), "from an earlier run");
    EXPECT_TRUE(fs::exists(TempFolder() / "qvbrun_9" / kMarkerName));
    EXPECT_FALSE(fs::exists(WorkFolder()));

    qvbtest::WriteHostFile(scratch.Host("holder.release"), "");
    int status = 0;
    EXPECT_TRUE(holder.Wait(kRunLimitMs, status));
}

#ifdef _WIN32
// The temporary folder as users have it, set as the system hands it to every program (the
// TEMP and TMP of its environment, which the registry fills at log-on): a folder whose name the
// ANSI code page cannot hold (a Cyrillic user name on a Western system), folders of 247 to 257
// characters around the limit of temporary names, and one that does not exist. Each start
// works and leaves nothing behind, and none makes a folder at a drive root.
struct TTempCase {
    const char* title;
    const wchar_t* name;  // a component of the folder, or null for a folder of exactly length
    std::size_t length;   // characters of TEMP as set, without a trailing backslash
    bool exists;
    // Where the working folder goes: into TEMP itself (by a form that ANSI calls reach), or,
    // for a folder missing or too long for temporary names, into the user's own
    // "<LocalAppData>\Temp".
    bool inTemp;
};

class OddTemporaryFolder : public LauncherEndToEnd, public ::testing::WithParamInterface<TTempCase> {};

TEST_P(OddTemporaryFolder, GivesAWorkingStartAndLeavesNothing) {
    const TTempCase& c = GetParam();
    std::wstring folder = scratch.Host().wstring();
    if (c.name != nullptr) {
        folder += std::wstring(L"\\") + c.name + L"\\Temp";
    } else {
        // Components of at most 100 characters up to the length asked for.
        while (folder.size() < c.length) {
            const std::size_t room = c.length - folder.size() - 1;
            const std::size_t take = room > 100 ? (room - 100 < 2 ? 90 : 100) : room;
            folder += L"\\" + std::wstring(take, L'd');
        }
        ASSERT_EQ(folder.size(), c.length);
    }
    // The long forms are reached through "\\?\", which has no length limit.
    const fs::path host(L"\\\\?\\" + folder);
    if (c.exists) {
        ASSERT_TRUE(fs::create_directories(host)) << c.title;
    }
    temp = host;
    environment.SetTempFolder(scratch.Host().string());  // saved and restored at the end
    ASSERT_EQ(_wputenv_s(L"TMP", folder.c_str()), 0);
    ASSERT_EQ(_wputenv_s(L"TEMP", folder.c_str()), 0);
    const bool rootTempExisted = fs::exists("C:\\temp");

    Pack(QVB_E2E_DEMO_RUNTIME);
    environment.Set("QVB_DEMO_NO_WAIT", "1");
    environment.Set("QVB_DEMO_REPORT", ReportFile().string());
    const TRun run = Start(Title(), platform::kShowNormal);
    ASSERT_EQ(run.status, std::optional<int>(0)) << c.title;
    const TReport report = AwaitReport();
    EXPECT_EQ(report["request"], "ok");
    EXPECT_EQ(report["content present"], "yes");
    const std::string current = report["current folder"];
    EXPECT_LT(current.size(), 260u) << current;
    EXPECT_EQ(current.find('?'), std::string::npos) << current;
    // In TEMP the first number; the user's own folder is shared with every other start.
    const std::size_t cut = current.find_last_of('\\');
    ASSERT_NE(cut, std::string::npos) << current;
    const std::string name = Lower(current.substr(cut + 1));
    if (c.inTemp) {
        EXPECT_EQ(name, "qvbrun_1") << current;
    } else {
        EXPECT_EQ(name.rfind("qvbrun_", 0), 0u) << current;
        EXPECT_GT(name.size(), 7u) << current;
        EXPECT_EQ(name.find_first_not_of("0123456789", 7), std::string::npos) << current;
    }
    // Not at a drive root: at least a drive, a folder and the working folder itself.
    EXPECT_GE(std::count(current.begin(), current.end(), '\\'), 2) << current;
    if (c.inTemp) {
        EXPECT_TRUE(run.folderSeen) << "the run did not use the temporary folder it was given";
    } else {
        const char* local = std::getenv("LOCALAPPDATA");
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(Lower(current.substr(0, cut)), Lower(std::string(local) + "\\Temp")) << current;
    }
    if (c.exists) {
        EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
    } else {
        EXPECT_FALSE(fs::exists(host)) << "the missing temporary folder was made";
    }
    EXPECT_FALSE(fs::exists(platform::ToHostPath(current))) << "the working folder stayed";
    EXPECT_EQ(fs::exists("C:\\temp"), rootTempExisted) << "a folder appeared at the drive root";
}

INSTANTIATE_TEST_SUITE_P(AsUsersHaveIt, OddTemporaryFolder,
                         ::testing::Values(TTempCase{"cyrillic", L"\u042e\u0440\u0438\u0439", 0, true, true},
                                           TTempCase{"247 characters", nullptr, 247, true, false},
                                           TTempCase{"248 characters", nullptr, 248, true, false},
                                           TTempCase{"256 characters", nullptr, 256, true, false},
                                           TTempCase{"257 characters", nullptr, 257, true, false},
                                           TTempCase{"missing", L"gone", 0, false, false}),
                         [](const ::testing::TestParamInfo<TTempCase>& info) {
                             std::string name;
                             for (const char* p = info.param.title; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });
#endif

// Data that no deflater makes smaller, so that a title of it takes a while to come out.
std::string Incompressible(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// What a killed run leaves, and what later starts make of it.
class KilledRun : public LauncherEndToEnd {
protected:
    fs::path StartedFile() const { return scratch.Host("runtime started"); }
    fs::path ReleaseFile() const { return scratch.Host("release"); }
    fs::path FirstReport() const { return scratch.Host("first report.txt"); }

    // Starts the title; the runtime (if it gets that far) marks its start, then lives until the
    // test releases it.
    void StartFirst(qvbtest::TChildProcess& launcher) {
        environment.Set("QVB_PROBE_PLAN", "await");
        environment.Set("QVB_PROBE_REPORT", FirstReport().string());
        environment.Set("QVB_PROBE_STARTED", StartedFile().string());
        environment.Set("QVB_PROBE_RELEASE", ReleaseFile().string());
        ASSERT_TRUE(launcher.Start(platform::FromHostPath(Title().string()), {}, platform::kShowNormal));
    }

    static void Kill(qvbtest::TChildProcess& launcher) {
        launcher.Kill();
        int status = 0;
        EXPECT_TRUE(launcher.Wait(kRunLimitMs, status)) << "the killed launcher did not end";
    }

    // Another start of the same title, whose runtime arms it at once.
    TRun StartAgain() {
        environment.Set("QVB_PROBE_STARTED", "");
        UseProbe("arm");
        return Start(Title(), platform::kShowNormal);
    }
};

TEST_F(KilledRun, InTheMiddleOfItsExtractionItsFolderGoesAtTheNextStart) {
    std::vector<fs::path> parts;
    for (std::uint32_t i = 1; i <= 16; ++i) {
        parts.push_back(scratch.Host("source\\part" + std::to_string(i) + ".bin"));
        qvbtest::WriteHostFile(parts.back(), Incompressible(4u << 20, i));
    }
    // The launcher that stops once the bar has moved, with some items written and the runtime
    // not started: killed there, never a moment too late, however fast the unpacking is.
    launcherProgram = QVB_E2E_FAULTING_LAUNCHER;
    Pack(QVB_E2E_PROBE_RUNTIME, parts, {"--force"});
    const fs::path held = scratch.Host("held.txt");
    environment.Set("QVB_HOLD_AT", "unpacking");
    environment.Set("QVB_HOLD_STAMP", held.string());
    qvbtest::TChildProcess launcher;
    StartFirst(launcher);
    ASSERT_TRUE(qvbtest::Eventually([&] { return fs::exists(held); })) << "the launcher never reached the unpacking";
    Kill(launcher);
    ASSERT_FALSE(fs::exists(StartedFile())) << "the runtime started though the launcher stopped in the unpacking";
    ASSERT_TRUE(fs::exists(WorkFolder() / kMarkerName));
    ASSERT_GT(EntriesOf(WorkFolder()).size(), 1u) << "nothing but the marker was written";

    environment.Set("QVB_HOLD_AT", "");

    const TRun run = StartAgain();
    EXPECT_EQ(run.status, std::optional<int>(0));
    EXPECT_EQ(AwaitReport()["finished"], "ok");
    EXPECT_FALSE(fs::exists(WorkFolder())) << "the killed run's folder stayed";
    EXPECT_FALSE(fs::exists(TempFolder() / "qvbrun_2"));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

TEST_F(KilledRun, WhileItsRuntimeRunsTheFolderStaysUntilTheRuntimeHasEnded) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    qvbtest::TChildProcess launcher;
    StartFirst(launcher);
    ASSERT_TRUE(qvbtest::Eventually([&] { return fs::exists(StartedFile()); }));
    Kill(launcher);
    const std::vector<std::string> before = EntriesOf(WorkFolder());
    ASSERT_FALSE(before.empty());

    // The runtime still runs in the folder: a start now leaves every file of it where it is.
    TRun run = StartAgain();
    EXPECT_EQ(run.status, std::optional<int>(0));
    EXPECT_EQ(AwaitReport()["finished"], "ok");
    EXPECT_EQ(EntriesOf(WorkFolder()), before);
    EXPECT_EQ(qvbtest::ReadHostFile(WorkFolder() / kContentName), "content of the demo title\n");
    EXPECT_FALSE(fs::exists(TempFolder() / "qvbrun_2"));

    // The runtime ends; once its process is gone, the next start collects the folder.
    qvbtest::WriteHostFile(ReleaseFile(), "");
    EXPECT_EQ(AwaitReportAt(FirstReport())["released"], "yes");
    ASSERT_TRUE(qvbtest::Eventually([&] { return !platform::IsFolderInUse(platform::FromHostPath(WorkFolder().string())); }));
    fs::remove(ReportFile());
    run = StartAgain();
    EXPECT_EQ(run.status, std::optional<int>(0));
    EXPECT_EQ(AwaitReport()["finished"], "ok");
    EXPECT_FALSE(fs::exists(WorkFolder())) << "the killed run's folder stayed";
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

// Two starts of one title at once: the second never touches the first's folder, whose
// launcher and runtime both live, and the first ends as if it had been alone.
TEST_F(KilledRun, ALiveTitleStartedTwiceIsNeverDisturbed) {
    Pack(QVB_E2E_PROBE_RUNTIME);
    qvbtest::TChildProcess launcher;
    StartFirst(launcher);
    ASSERT_TRUE(qvbtest::Eventually([&] { return fs::exists(StartedFile()); }));
    const std::vector<std::string> before = EntriesOf(WorkFolder());

    const TRun second = StartAgain();
    EXPECT_EQ(second.status, std::optional<int>(0));
    EXPECT_EQ(AwaitReport()["finished"], "ok");
    EXPECT_EQ(EntriesOf(WorkFolder()), before);

    // Released, the first runtime finishes and the first launcher is armed by nobody: it
    // cleans up after its runtime, with its own status.
    qvbtest::WriteHostFile(ReleaseFile(), "");
    EXPECT_EQ(AwaitReportAt(FirstReport())["finished"], "ok");
    int status = -1;
    ASSERT_TRUE(launcher.Wait(kRunLimitMs, status));
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_TRUE(EntriesOf(TempFolder()).empty()) << "left in the temporary folder: " << EntriesOf(TempFolder())[0];
}

}  // namespace

// A fault anywhere in the start-up ends the launcher at once, with a status of its own: inside
// the dialog's set-up hook, a window callback where Windows swallows a fault and the box would
// otherwise stay for ever, and in the start-up work itself. No runtime starts.
TEST_F(LauncherEndToEnd, FaultInTheStartupEndsTheLauncherAtOnce) {
    launcherProgram = QVB_E2E_FAULTING_LAUNCHER;
    Pack(QVB_E2E_PROBE_RUNTIME, {}, {"--force"});
    UseProbe("");
    const fs::path stamp = scratch.Host("fault stamp.txt");
    environment.Set("QVB_FAULT_STAMP", stamp.string());
#ifndef _WIN32
    // A sanitizer build would report the fault and end with its own status; the signal's
    // default end is what this test is about.
    environment.Set("ASAN_OPTIONS", std::string("handle_segv=0"));
#endif
    for (const char* step : {"setup", "startup"}) {
        SCOPED_TRACE(step);
        environment.Set("QVB_FAULT_AT", std::string(step));
        fs::remove(stamp);
        const TRun run = Start(Title(), platform::kShowNormal);
        ASSERT_TRUE(run.status.has_value()) << "the launcher never ended";
#ifdef _WIN32
        EXPECT_EQ(run.status, std::optional<int>(4));
#else
        EXPECT_EQ(run.status, std::optional<int>(128 + 11)) << "ended by SIGSEGV";
#endif
        ASSERT_TRUE(fs::exists(stamp)) << "the hook never ran";
        const long long faultedAt = std::stoll(qvbtest::ReadHostFile(stamp));
        // Ends on the fault itself, with the fault's own status, rather than sitting until the
        // run's limit kills it. How soon is a figure, not a bound, which a loaded machine
        // would turn into a coin toss: seeing a process end through Wine takes what it takes.
        std::printf("fault at %s: the launcher ended %lld ms after it\n", step, run.endedAt - faultedAt);
        EXPECT_FALSE(fs::exists(ReportFile())) << "a runtime was started";
    }
}
