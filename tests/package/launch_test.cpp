// Unpacking a title and starting its runtime, end to end: the demo runtime is packed as the
// title's runtime program, started from the working folder, and tells through its report what
// it received and what it found there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "package/file_container.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "scratch_folder.h"
#include "demo_report.h"
#include "demo_title.h"
#include "title_builder.h"

namespace fs = std::filesystem;
using qvbtest::DosTime;
using qvbtest::kPatienceMs;
using qvbtest::RemoveOnceReleased;
using qvbtest::WaitForFile;

namespace {

const std::uint32_t kRuntimeTime = DosTime(2004, 2, 29, 8, 15, 0);
const std::uint32_t kContentTime = DosTime(2004, 3, 1, 9, 0, 30);
const std::uint32_t kSettingsTime = DosTime(2001, 7, 4, 12, 0, 0);


// A title made of the demo runtime, a content file, a settings file and a picture that is not
// unpacked. The runtime's stored path comes from another build folder than runtimePath names:
// only the file names have to agree.
class LaunchTest : public qvbtest::DemoRuntimeTitleTest {
protected:
    void SetUp() override {
        DemoRuntimeTitleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string& runtime = runtime_;
        runtimeSize_ = runtime.size();
        const std::string runtimeStored = "C:\\qvb\\build\\bin\\" + qvbtest::DemoRuntimeFileName();
        contents_.runtimePath = "D:\\other\\output\\" + qvbtest::DemoRuntimeFileName();
        contents_.contentPath = "C:\\qvb\\title\\start.crt";
        contents_.items = {
            qvbtest::ZipItem(title_.scratch, runtimeStored, runtime, kRuntimeTime),
            qvbtest::ZipItem(title_.scratch, "C:\\qvb\\title\\start.crt", content_, kContentTime),
            qvbtest::ZipItem(title_.scratch, "C:\\qvb\\build\\bin\\qvb.ini", settings_, kSettingsTime),
            qvbtest::RawItem("C:\\qvb\\title\\pics\\cover.jpg", "JFIF", kContentTime),
        };
        contents_.unpackNames = {runtimeStored, "C:\\qvb\\title\\start.crt", "C:\\qvb\\build\\bin\\qvb.ini"};
    }

    std::string ExpectedParameters(const std::string& contentName, std::uintptr_t window) const {
        return "-loadexternal_file=" + platform::GetProgramPath() + "?" + contentName + "?" + std::to_string(window);
    }

    std::string WorkFolderWithoutBackslash() const {
        std::string folder = title_.container.workFolder;
        folder.pop_back();
        return folder;
    }

    std::size_t runtimeSize_ = 0;
    const std::string content_ = "CRT demo content\r\n";
    const std::string settings_ = "[runtime]\r\nfullscreen=0\r\n";
};

TEST_F(LaunchTest, TheRuntimeGetsTheExactCommandLineInTheWorkingFolderAndArmsTheLauncher) {
    ASSERT_TRUE(title_.Write(contents_));
    platform::ArmingListener listener;
    ASSERT_NE(listener.Window(), 0u);

    EXPECT_TRUE(title_.container.UnpackAndLaunch(title_.PackagePath(), listener.Window()));
    EXPECT_TRUE(title_.container.lastLaunch.runtimeStarted);
    EXPECT_EQ(title_.container.handle, platform::kNoFile) << "the package is closed before the start";

    ASSERT_TRUE(listener.Wait(kPatienceMs)) << "the runtime posts the arming message to the handle it was given";
    ASSERT_TRUE(WaitForFile(reportPath_));
    const qvbtest::DemoReport report = qvbtest::ReadDemoReport(reportPath_);

    const std::string parameters = ExpectedParameters("start.crt", listener.Window());
    EXPECT_EQ(report.Get("parameters"), parameters);
    const std::string commandLine = report.Get("command line");
    ASSERT_GT(commandLine.size(), parameters.size());
    EXPECT_EQ(commandLine.substr(commandLine.size() - parameters.size()), parameters);
    EXPECT_NE(commandLine.find(qvbtest::DemoRuntimeFileName()), std::string::npos) << commandLine;
    EXPECT_EQ(report.Get("request"), "ok");
    EXPECT_EQ(report.Get("package"), platform::GetProgramPath());
    EXPECT_EQ(report.Get("window"), std::to_string(listener.Window()));
    EXPECT_EQ(report.Get("current folder"), WorkFolderWithoutBackslash());
    EXPECT_EQ(report.Get("content present"), "yes");

    // Size, DOS time and name of every file the runtime found; the unlisted picture stays in
    // the package.
    auto line = [](std::size_t size, std::uint32_t time, const std::string& name) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(time));
        return std::to_string(size) + " " + hex + " " + name;
    };
    std::vector<std::string> files = report.All("file");
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind(' ') + 1) < b.substr(b.rfind(' ') + 1);
    });
    std::vector<std::string> expected = {line(settings_.size(), kSettingsTime, "qvb.ini"),
                                         line(runtimeSize_, kRuntimeTime, qvbtest::DemoRuntimeFileName()),
                                         line(content_.size(), kContentTime, "start.crt")};
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind(' ') + 1) < b.substr(b.rfind(' ') + 1);
    });
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(report.All("folder").empty());
}

TEST_F(LaunchTest, TheCommandLineCarriesTheContentNameAndTheHandleAsTheyAre) {
    // The runtime posts to whatever number it is given, and on the host port a number is a
    // process id: every case either hands it the listener of this test or a number that names
    // nothing anywhere (one with its top bit set is no process id, and no window handle).
    constexpr std::uintptr_t kListener = 0;
    const std::uintptr_t topBit = std::uintptr_t(1) << (sizeof(std::uintptr_t) * 8 - 1);
    struct Case {
        const char* title;
        std::string contentPath;
        std::uintptr_t window;  // kListener: the listener's handle
        std::string contentName;
        const char* present;
    };
    const std::vector<Case> cases = {
        {"a content path without a file name leaves nothing between the marks", "C:\\qvb\\title\\", kListener, "",
         "no"},
        {"an empty content path asks for no content file and leaves nothing between the marks", "", kListener, "",
         "no"},
        {"a handle with its top bit set is written as a large unsigned number", "C:\\qvb\\title\\start.crt",
         topBit | 5, "start.crt", "yes"},
        {"only the file name of the content path counts", "X:\\elsewhere\\START.CRT", kListener, "START.CRT",
         "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::OpenTitle title;
        TPackageContents contents = contents_;
        contents.contentPath = c.contentPath;
        ASSERT_TRUE(title.Write(contents));
        const fs::path reportPath = title.scratch.Host("report.txt");
        title.environment.Set("QVB_DEMO_REPORT", reportPath.string());
        title.environment.Set("QVB_DEMO_NO_WAIT", std::string("1"));
        platform::ArmingListener listener;
        ASSERT_NE(listener.Window(), 0u);
        const std::uintptr_t window = c.window == kListener ? listener.Window() : c.window;

        EXPECT_TRUE(title.container.UnpackAndLaunch(title.PackagePath(), window));
        EXPECT_TRUE(title.container.lastLaunch.runtimeStarted);
        if (c.window == kListener) {
            EXPECT_TRUE(listener.Wait(kPatienceMs));
        }
        ASSERT_TRUE(WaitForFile(reportPath));
        const qvbtest::DemoReport report = qvbtest::ReadDemoReport(reportPath);
        const std::string parameters = ExpectedParameters(c.contentName, window);
        EXPECT_EQ(report.Get("parameters"), parameters);
        const std::string number = report.Get("parameters").substr(report.Get("parameters").rfind('?') + 1);
        EXPECT_EQ(number, std::to_string(window)) << "unsigned decimal, no sign, no filler";
        EXPECT_EQ(report.Get("content"), c.contentName);
        EXPECT_EQ(report.Get("content present"), c.present);
        RemoveOnceReleased(title.container.workFolder + qvbtest::DemoRuntimeFileName());
    }
}

TEST_F(LaunchTest, TheRuntimeStartsOnlyWhenListedItemsMadeItsFileAndTheContentFileWhole) {
    using Fault = TStartFileFault;
    struct Case {
        const char* title;
        std::function<void(TPackageContents&)> change;
        Fault runtimeFile;
        Fault contentFile;
        const char* madeFile;  // a file the items left in the working folder all the same
    };
    const std::vector<Case> cases = {
        {"the good title", [](TPackageContents&) {}, Fault::None, Fault::None, "start.crt"},
        {"content name without entry", [](TPackageContents& c) { c.contentPath = "C:\\qvb\\title\\missing.crt"; },
         Fault::None, Fault::NoItem, "start.crt"},
        {"runtime name without entry",
         [](TPackageContents& c) { c.runtimePath = "D:\\other\\output\\absent.exe"; }, Fault::NoItem, Fault::None,
         "start.crt"},
        {"a content entry that the unpack list does not name",
         [](TPackageContents& c) { c.unpackNames.erase(c.unpackNames.begin() + 1); }, Fault::None, Fault::NoItem,
         "qvb.ini"},
        {"a runtime entry that the unpack list does not name",
         [](TPackageContents& c) { c.unpackNames.erase(c.unpackNames.begin()); }, Fault::NoItem, Fault::None,
         "start.crt"},
        {"a listed content entry kept below its whole path, not in the working folder itself",
         [](TPackageContents& c) { c.items[1].placement = 0; }, Fault::None, Fault::NoItem,
         "C_\\qvb\\title\\start.crt"},
        {"a listed content item that does not come out whole",
         [](TPackageContents& c) { c.items[1].payload = "PK\x03\x04 not an archive"; }, Fault::None,
         Fault::ItemFailed, "qvb.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::OpenTitle title;
        TPackageContents contents = contents_;
        c.change(contents);
        ASSERT_TRUE(title.Write(contents));
        const fs::path reportPath = title.scratch.Host("report.txt");
        title.environment.Set("QVB_DEMO_REPORT", reportPath.string());
        title.environment.Set("QVB_DEMO_NO_WAIT", std::string("1"));
        platform::ArmingListener listener;
        ASSERT_NE(listener.Window(), 0u);

        EXPECT_TRUE(title.container.UnpackAndLaunch(title.PackagePath(), listener.Window()));
        const TLaunchResult& launch = title.container.lastLaunch;
        EXPECT_EQ(launch.runtimeFile, c.runtimeFile);
        EXPECT_EQ(launch.contentFile, c.contentFile);
        EXPECT_TRUE(fs::exists(title.Work(c.madeFile))) << "the other items are unpacked all the same";
        const bool good = c.runtimeFile == Fault::None && c.contentFile == Fault::None;
        EXPECT_EQ(launch.essentialItemFailed, !good);
        EXPECT_EQ(launch.runtimeStarted, good);
        if (good) {
            ASSERT_TRUE(listener.Wait(kPatienceMs));
            ASSERT_TRUE(WaitForFile(reportPath));
            EXPECT_EQ(qvbtest::ReadDemoReport(reportPath).Get("content present"), "yes");
        } else {
            // Nothing was started, so nothing can have written the report.
            EXPECT_FALSE(fs::exists(reportPath));
        }
        RemoveOnceReleased(title.container.workFolder + qvbtest::DemoRuntimeFileName());
    }
}

TEST_F(LaunchTest, AnEmptyUnpackListSucceedsButStartsNothing) {
    contents_.unpackNames.clear();
    ASSERT_TRUE(title_.Write(contents_));

    EXPECT_TRUE(title_.container.UnpackAndLaunch(title_.PackagePath(), 0));
    EXPECT_FALSE(title_.container.lastLaunch.runtimeStarted) << "the program file was never unpacked";
    EXPECT_TRUE(title_.container.lastLaunch.essentialItemFailed);
    EXPECT_EQ(title_.container.lastLaunch.runtimeFile, TStartFileFault::NoItem);
    EXPECT_EQ(title_.container.handle, platform::kNoFile);
    EXPECT_FALSE(fs::exists(title_.Work()));
}

TEST_F(LaunchTest, ARuntimePathWithoutAFileNameStartsNothing) {
    contents_.runtimePath = "D:\\other\\output\\";
    ASSERT_TRUE(title_.Write(contents_));

    EXPECT_TRUE(title_.container.UnpackAndLaunch(title_.PackagePath(), 0));
    EXPECT_FALSE(title_.container.lastLaunch.runtimeStarted);
    EXPECT_TRUE(fs::exists(title_.Work("start.crt"))) << "the items are unpacked all the same";
    EXPECT_FALSE(fs::exists(reportPath_));
}

TEST_F(LaunchTest, AnUnreadablePackageFailsAndLeavesNothingOpen) {
    struct Case {
        const char* title;
        std::string bytes;  // written as the package file; null content means no file at all
        bool exists;
    };
    const std::vector<Case> cases = {
        {"no file", "", false},
        {"an executable without a package", "MZ" + std::string(600, 'x'), true},
        {"an empty file", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::OpenTitle title;
        if (c.exists) qvbtest::WriteHostFile(title.scratch.Host("title.exe"), c.bytes);
        EXPECT_FALSE(title.container.UnpackAndLaunch(title.PackagePath(), 0));
        EXPECT_EQ(title.container.handle, platform::kNoFile);
        EXPECT_FALSE(title.container.lastLaunch.runtimeStarted);
        EXPECT_FALSE(fs::exists(title.Work()));
    }
}

TEST_F(LaunchTest, APackageAlreadyOpenIsNotOpenedTwice) {
    ASSERT_TRUE(title_.Open(contents_));
    const platform::FileHandle open = title_.container.handle;

    EXPECT_FALSE(title_.container.UnpackAndLaunch(title_.PackagePath(), 0));
    EXPECT_EQ(title_.container.handle, open);
    EXPECT_FALSE(fs::exists(title_.Work()));
}

TEST_F(LaunchTest, TheOpeningModeKeepsThePackageOpenAndUnpacksNothing) {
    ASSERT_TRUE(title_.Write(contents_));

    EXPECT_TRUE(title_.container.OpenPackage(title_.PackagePath()));
    EXPECT_NE(title_.container.handle, platform::kNoFile);
    EXPECT_EQ(title_.container.packageFolder, title_.scratch.System());
    EXPECT_EQ(title_.container.unpackList.Count(), 3);
    EXPECT_FALSE(title_.container.lastLaunch.runtimeStarted);
    EXPECT_FALSE(fs::exists(title_.Work()));
}

}  // namespace
