// Unpacking a title and starting its runtime, end to end: the demo runtime is packed as the
// title's runtime program, started from the working folder, and tells through its report what
// it received and what it found there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "package/file_container.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "scratch_folder.h"
#include "title_builder.h"

namespace fs = std::filesystem;
using qvbtest::DosTime;

namespace {

// Only keeps a runtime that never reports from hanging the test; no result depends on time.
constexpr unsigned kPatienceMs = 120000;

const std::uint32_t kRuntimeTime = DosTime(2004, 2, 29, 8, 15, 0);
const std::uint32_t kContentTime = DosTime(2004, 3, 1, 9, 0, 30);
const std::uint32_t kSettingsTime = DosTime(2001, 7, 4, 12, 0, 0);

std::string DemoRuntimePath() {
#ifdef QVB_DEMO_RUNTIME
    return QVB_DEMO_RUNTIME;
#else
    return std::string();
#endif
}

std::string RuntimeFileName() { return fs::path(DemoRuntimePath()).filename().string(); }

struct Report {
    std::multimap<std::string, std::string> lines;

    std::string Get(const std::string& key) const {
        auto it = lines.find(key);
        return it == lines.end() ? std::string("(absent)") : it->second;
    }
    std::vector<std::string> All(const std::string& key) const {
        std::vector<std::string> values;
        for (auto [it, end] = lines.equal_range(key); it != end; ++it) values.push_back(it->second);
        return values;
    }
};

bool WaitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Report ReadReport(const fs::path& path) {
    Report report;
    std::string text = qvbtest::ReadHostFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) report.lines.emplace(line.substr(0, colon), line.substr(colon + 2));
        start = end + 1;
    }
    return report;
}

// The runtime leaves right after its report and its message; on Windows its program file can
// only go once it has ended, so the test waits for that before its scratch folder is removed.
void RemoveOnceReleased(const std::string& systemPath) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (platform::GetAttributes(systemPath) != platform::kNoAttributes && !platform::DeleteFile(systemPath) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A title made of the demo runtime, a content file, a settings file and a picture that is not
// unpacked. The runtime's stored path comes from another build folder than runtimePath names:
// only the file names have to agree.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DemoRuntimePath().empty()) GTEST_SKIP() << "built without the demo runtime";
        const std::string runtime = qvbtest::ReadHostFile(DemoRuntimePath());
        ASSERT_FALSE(runtime.empty());
        runtimeSize_ = runtime.size();
        const std::string runtimeStored = "C:\\qvb\\build\\bin\\" + RuntimeFileName();
        contents_.runtimePath = "D:\\other\\output\\" + RuntimeFileName();
        contents_.contentPath = "C:\\qvb\\title\\start.crt";
        contents_.items = {
            qvbtest::ZipItem(title_.scratch, runtimeStored, runtime, kRuntimeTime),
            qvbtest::ZipItem(title_.scratch, "C:\\qvb\\title\\start.crt", content_, kContentTime),
            qvbtest::ZipItem(title_.scratch, "C:\\qvb\\build\\bin\\qvb.ini", settings_, kSettingsTime),
            qvbtest::RawItem("C:\\qvb\\title\\pics\\cover.jpg", "JFIF", kContentTime),
        };
        contents_.unpackNames = {runtimeStored, "C:\\qvb\\title\\start.crt", "C:\\qvb\\build\\bin\\qvb.ini"};

        reportPath_ = title_.scratch.Host("report.txt");
        title_.environment.Set("QVB_DEMO_REPORT", reportPath_.string());
        title_.environment.Set("QVB_DEMO_NO_WAIT", std::string("1"));
    }

    void TearDown() override {
        if (!DemoRuntimePath().empty()) RemoveOnceReleased(title_.container.workFolder + RuntimeFileName());
    }

    std::string ExpectedParameters(const std::string& contentName, std::uintptr_t window) const {
        return "-loadexternal_file=" + platform::GetProgramPath() + "?" + contentName + "?" + std::to_string(window);
    }

    std::string WorkFolderWithoutBackslash() const {
        std::string folder = title_.container.workFolder;
        folder.pop_back();
        return folder;
    }

    qvbtest::OpenTitle title_;
    TPackageContents contents_;
    std::size_t runtimeSize_ = 0;
    const std::string content_ = "CRT demo content\r\n";
    const std::string settings_ = "[runtime]\r\nfullscreen=0\r\n";
    fs::path reportPath_;
};

TEST_F(LaunchTest, TheRuntimeGetsTheExactCommandLineInTheWorkingFolderAndArmsTheLauncher) {
    ASSERT_TRUE(title_.Write(contents_));
    platform::ArmingListener listener;
    ASSERT_NE(listener.Window(), 0u);

    EXPECT_TRUE(title_.container.UnpackAndLaunch(true, title_.PackagePath(), listener.Window()));
    EXPECT_TRUE(title_.container.runtimeStarted);
    EXPECT_EQ(title_.container.handle, platform::kNoFile) << "the package is closed before the start";

    ASSERT_TRUE(listener.Wait(kPatienceMs)) << "the runtime posts the arming message to the handle it was given";
    ASSERT_TRUE(WaitForFile(reportPath_));
    const Report report = ReadReport(reportPath_);

    const std::string parameters = ExpectedParameters("start.crt", listener.Window());
    EXPECT_EQ(report.Get("parameters"), parameters);
    const std::string commandLine = report.Get("command line");
    ASSERT_GT(commandLine.size(), parameters.size());
    EXPECT_EQ(commandLine.substr(commandLine.size() - parameters.size()), parameters);
    EXPECT_NE(commandLine.find(RuntimeFileName()), std::string::npos) << commandLine;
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
                                         line(runtimeSize_, kRuntimeTime, RuntimeFileName()),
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

        EXPECT_TRUE(title.container.UnpackAndLaunch(true, title.PackagePath(), window));
        EXPECT_TRUE(title.container.runtimeStarted);
        if (c.window == kListener) {
            EXPECT_TRUE(listener.Wait(kPatienceMs));
        }
        ASSERT_TRUE(WaitForFile(reportPath));
        const Report report = ReadReport(reportPath);
        const std::string parameters = ExpectedParameters(c.contentName, window);
        EXPECT_EQ(report.Get("parameters"), parameters);
        const std::string number = report.Get("parameters").substr(report.Get("parameters").rfind('?') + 1);
        EXPECT_EQ(number, std::to_string(window)) << "unsigned decimal, no sign, no filler";
        EXPECT_EQ(report.Get("content"), c.contentName);
        EXPECT_EQ(report.Get("content present"), c.present);
        RemoveOnceReleased(title.container.workFolder + RuntimeFileName());
    }
}

TEST_F(LaunchTest, AnEmptyUnpackListStillTriesTheStartAndSucceeds) {
    contents_.unpackNames.clear();
    ASSERT_TRUE(title_.Write(contents_));

    EXPECT_TRUE(title_.container.UnpackAndLaunch(true, title_.PackagePath(), 0));
    EXPECT_FALSE(title_.container.runtimeStarted) << "the program file was never unpacked";
    EXPECT_EQ(title_.container.handle, platform::kNoFile);
    EXPECT_FALSE(fs::exists(title_.Work()));
}

TEST_F(LaunchTest, ARuntimePathWithoutAFileNameStartsNothing) {
    contents_.runtimePath = "D:\\other\\output\\";
    ASSERT_TRUE(title_.Write(contents_));

    EXPECT_TRUE(title_.container.UnpackAndLaunch(true, title_.PackagePath(), 0));
    EXPECT_FALSE(title_.container.runtimeStarted);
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
        EXPECT_FALSE(title.container.UnpackAndLaunch(true, title.PackagePath(), 0));
        EXPECT_EQ(title.container.handle, platform::kNoFile);
        EXPECT_FALSE(title.container.runtimeStarted);
        EXPECT_FALSE(fs::exists(title.Work()));
    }
}

TEST_F(LaunchTest, APackageAlreadyOpenIsNotOpenedTwice) {
    ASSERT_TRUE(title_.Open(contents_));
    const platform::FileHandle open = title_.container.handle;

    EXPECT_FALSE(title_.container.UnpackAndLaunch(true, title_.PackagePath(), 0));
    EXPECT_EQ(title_.container.handle, open);
    EXPECT_FALSE(fs::exists(title_.Work()));
}

TEST_F(LaunchTest, TheOpeningModeKeepsThePackageOpenAndUnpacksNothing) {
    ASSERT_TRUE(title_.Write(contents_));

    EXPECT_TRUE(title_.container.UnpackAndLaunch(false, title_.PackagePath(), 0));
    EXPECT_NE(title_.container.handle, platform::kNoFile);
    EXPECT_EQ(title_.container.packageFolder, title_.scratch.System());
    EXPECT_EQ(title_.container.unpackList.Count(), 3);
    EXPECT_FALSE(title_.container.runtimeStarted);
    EXPECT_FALSE(fs::exists(title_.Work()));
}

}  // namespace
