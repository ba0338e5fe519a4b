// The demo runtime reading its title in place, end to end: the runtime is unpacked from a real
// title into a working folder, started there through the shell with the launcher's command
// line naming the title, and tells through its report what it read of the package and what it
// found beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/path_helpers.h"
#include "package/file_container.h"
#include "package/package_writer.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/messages.h"
#include "scratch_folder.h"
#include "demo_report.h"
#include "demo_title.h"
#include "title_builder.h"

namespace fs = std::filesystem;
using qvbtest::DosTime;
using qvbtest::Luggage;
using qvbtest::kPatienceMs;
using qvbtest::RemoveOnceReleased;
using qvbtest::WaitForFile;

namespace {

const std::uint32_t kTime = DosTime(2005, 5, 5, 5, 5, 4);

std::vector<std::string> Sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}


// A title "my title.exe" (a blank in its name, as the launcher hands it over unquoted) with the
// demo runtime, its content file, a raw JPEG picture, a raw item that is no picture, and luggage:
// a read-me and a folder that lie beside the title, and a file that was never shipped.
class InPlaceReadTest : public qvbtest::DemoRuntimeTitleTest {
protected:
    void SetUp() override {
        DemoRuntimeTitleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        contents_.programImage = qvbtest::FakeProgramImage();
        contents_.runtimePath = "C:\\title\\" + qvbtest::DemoRuntimeFileName();
        contents_.contentPath = "C:\\title\\start.crt";
        contents_.items = {
            qvbtest::ZipItem(title_.scratch, contents_.runtimePath, runtime_, kTime),
            qvbtest::ZipItem(title_.scratch, contents_.contentPath, "content", kTime),
            qvbtest::RawItem("C:\\title\\pics\\cover.jpg", picture_, kTime),
            qvbtest::RawItem("C:\\title\\scenes.dat", "scene data", kTime),
        };
        contents_.unpackNames = {contents_.runtimePath, contents_.contentPath};
        contents_.luggageFiles = {Luggage("C:\\title\\readme.txt", "C:\\docs\\readme.txt"),
                                  Luggage("C:\\title\\missing.txt", "C:\\missing.txt")};
        contents_.luggageFolders = {Luggage("C:\\title\\extras\\", "C:\\extras\\")};

        fs::create_directories(title_.scratch.Host("docs"));
        fs::create_directories(title_.scratch.Host("extras"));
        qvbtest::WriteHostFile(title_.scratch.Host("docs\\readme.txt"), "read me\r\n");
    }

    std::string TitlePath() const { return title_.scratch.System("my title.exe"); }

    // Unpacks the title as the launcher would and starts its runtime with the command line the
    // launcher gives, naming packagePath as the launcher's own file.
    qvbtest::DemoReport RunRuntime(const std::string& packagePath) {
        EXPECT_TRUE(WritePackageFile(TitlePath(), contents_));
        TPassResult unpacked;
        EXPECT_TRUE(UnpackTitle(title_.container, TitlePath(), false, nullptr, unpacked));
        EXPECT_EQ(unpacked.Failed(), 0);
        platform::ArmingListener listener;
        EXPECT_NE(listener.Window(), 0u);
        const std::string work = title_.container.workFolder;
        const std::string parameters =
            "-loadexternal_file=" + packagePath + "?start.crt?" + std::to_string(listener.Window());
        EXPECT_TRUE(platform::ShellOpen(work + qvbtest::DemoRuntimeFileName(), parameters, work));
        EXPECT_TRUE(listener.Wait(kPatienceMs)) << "the runtime posts after it has read the package";
        if (!WaitForFile(reportPath_)) return {};
        return qvbtest::ReadDemoReport(reportPath_);
    }

    const std::string picture_ =
        std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(40000, '\x5A') + std::string("\xFF\xD9", 2);
};

TEST_F(InPlaceReadTest, TheRuntimeReadsItsTitleInPlaceAndFindsTheLuggageBesideIt) {
    const auto report = RunRuntime(TitlePath());
    ASSERT_FALSE(report.Empty());
    EXPECT_EQ(report.AllSorted("request"), std::vector<std::string>{"ok"});
    EXPECT_EQ(report.AllSorted("package"), std::vector<std::string>{TitlePath()});
    EXPECT_EQ(report.AllSorted("package open"), std::vector<std::string>{"yes"});

    std::vector<std::string> stored;
    for (const TPackageItem& item : contents_.items)
        stored.push_back(std::string(item.storage == 1 ? "zip " : "raw ") + std::to_string(item.payload.size()) + " " +
                         item.path);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(report.AllSorted("stored"), stored);

    EXPECT_EQ(report.AllSorted("raw item"),
              Sorted({std::to_string(picture_.size()) + " of " + std::to_string(picture_.size()) +
                     " jpeg C:\\title\\pics\\cover.jpg",
                      "10 of 10 other C:\\title\\scenes.dat"}));

    const std::string beside = title_.scratch.System();
    EXPECT_EQ(report.AllSorted("luggage"),
              Sorted({"missing C:\\title\\missing.txt -> " + beside + "missing.txt",
                      "present C:\\title\\readme.txt -> " + beside + "docs\\readme.txt"}));
    EXPECT_EQ(report.AllSorted("luggage folder"),
              std::vector<std::string>{"present C:\\title\\extras\\ -> " + beside + "extras\\"});

    // The raw items stayed in the package: only the listed ones were unpacked.
    EXPECT_FALSE(fs::exists(title_.Work("cover.jpg")));
    EXPECT_TRUE(fs::exists(title_.Work("start.crt")));
}

TEST_F(InPlaceReadTest, ADamagedPictureIsReportedAndNothingPastTheFileIsRead) {
    // The picture's record claims more bytes than the file holds: the reader refuses the item,
    // so the runtime reports nothing read rather than whatever lies beyond.
    ASSERT_TRUE(WritePackageFile(TitlePath(), contents_));
    std::string bytes = qvbtest::ReadHostFile(title_.scratch.Host("my title.exe"));
    TFileContainerTreeEntry cover;
    {
        TFileContainer probe(false);
        ASSERT_TRUE(probe.OpenPackage(TitlePath()));
        ASSERT_TRUE(probe.entries.FindKey("C:\\title\\pics\\cover.jpg", 0, &cover));
    }
    const std::string damagedPath = title_.scratch.System("damaged.exe");
    StoreU32(reinterpret_cast<unsigned char*>(bytes.data() + cover.offset), static_cast<std::uint32_t>(bytes.size()));
    qvbtest::WriteHostFile(title_.scratch.Host("damaged.exe"), bytes);

    const auto report = RunRuntime(damagedPath);
    ASSERT_FALSE(report.Empty());
    EXPECT_EQ(report.AllSorted("package open"), std::vector<std::string>{"yes"});
    EXPECT_EQ(report.AllSorted("raw item"),
              Sorted({"0 of " + std::to_string(picture_.size()) + " other C:\\title\\pics\\cover.jpg",
                      "10 of 10 other C:\\title\\scenes.dat"}));
}

TEST_F(InPlaceReadTest, ALauncherWithoutAPackageIsReportedUnreadable) {
    const std::string plain = title_.scratch.System("plain.exe");
    qvbtest::WriteHostFile(title_.scratch.Host("plain.exe"), qvbtest::FakeProgramImage());
    const auto report = RunRuntime(plain);
    ASSERT_FALSE(report.Empty());
    EXPECT_EQ(report.AllSorted("package open"), std::vector<std::string>{"no"});
    EXPECT_TRUE(report.AllSorted("stored").empty());
    EXPECT_TRUE(report.AllSorted("luggage").empty());
}

}  // namespace
