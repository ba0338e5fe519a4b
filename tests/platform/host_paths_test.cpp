// How the host port maps the system's Windows paths onto the host's tree. Windows paths are
// the system's own there, so these cases only make sense on the host.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/find.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace {

using namespace platform;
using qvbtest::ScratchFolder;
using qvbtest::WriteHostFile;

TEST(HostPaths, WindowsPathsMapOntoTheHostTree) {
    struct Case {
        const char* system;
        const char* host;
    };
    // None of these names exist, so no case is looked up.
    const Case cases[] = {
        {"C:\\qvb-none\\b", "/qvb-none/b"},
        {"z:\\qvb-none\\b\\", "/qvb-none/b/"},
        {"D:/qvb-none/b", "/qvb-none/b"},
        {"C:\\qvb-none/mixed\\seps", "/qvb-none/mixed/seps"},
        {"qvb-none\\b", "qvb-none/b"},
        {"qvb-none", "qvb-none"},
        {"C:qvb-none", "qvb-none"},
        {"C:", "."},
        {"C:\\", "/"},
        {"\\qvb-none", "/qvb-none"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHostPath(c.system), c.host) << c.system;
}

TEST(HostPaths, HostPathsComeBackInDriveZForm) {
    struct Case {
        const char* host;
        const char* system;
    };
    const Case cases[] = {
        {"/tmp/a", "Z:\\tmp\\a"},
        {"/", "Z:\\"},
        {"/tmp/a/", "Z:\\tmp\\a\\"},
        {"rel/a", "rel\\a"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FromHostPath(c.host), c.system) << c.host;
}

TEST(HostPaths, NamesResolveIgnoringCase) {
    ScratchFolder scratch;
    WriteHostFile(scratch.Host("qvbrun_1/Sub/Item.TXT"), "x");
    const std::string host = scratch.Host().string();
    struct Case {
        std::string system;
        std::string host;
    };
    const Case cases[] = {
        {scratch.System("QVBRUN_1\\SUB"), host + "/qvbrun_1/Sub"},
        {scratch.System("qvbrun_1\\sub\\item.txt"), host + "/qvbrun_1/Sub/Item.TXT"},
        {scratch.System("QvbRun_1\\"), host + "/qvbrun_1/"},
        // A missing name keeps its spelling, and so does everything below it.
        {scratch.System("QVBRUN_1\\New\\Deeper"), host + "/qvbrun_1/New/Deeper"},
        {scratch.System("qvbrun_1\\.\\SUB"), host + "/qvbrun_1/./Sub"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHostPath(c.system), c.host) << c.system;

    EXPECT_NE(GetAttributes(scratch.System("QVBRUN_1\\SUB\\ITEM.TXT")), kNoAttributes);
    File file(scratch.System("QVBRUN_1\\SUB\\ITEM.TXT"), OpenMode::Read);
    EXPECT_TRUE(file.IsOpen());
}

TEST(HostPaths, ExactSpellingWinsThenTheFirstInSortedOrder) {
    ScratchFolder scratch;
    WriteHostFile(scratch.Host("data"), "lower");
    WriteHostFile(scratch.Host("Data"), "mixed");
    WriteHostFile(scratch.Host("DATA"), "upper");
    const std::string host = scratch.Host().string();
    EXPECT_EQ(ToHostPath(scratch.System("Data")), host + "/Data");
    EXPECT_EQ(ToHostPath(scratch.System("data")), host + "/data");
    EXPECT_EQ(ToHostPath(scratch.System("dATA")), host + "/DATA") << "'D' sorts before 'd'";
}

TEST(HostPaths, CreatingInsideAFolderNamedInAnotherCaseUsesTheExistingFolder) {
    ScratchFolder scratch;
    ASSERT_TRUE(CreateFolder(scratch.System("Work")));
    {
        File file(scratch.System("WORK\\new.txt"), OpenMode::CreateNew);
        ASSERT_TRUE(file.IsOpen());
    }
    EXPECT_TRUE(std::filesystem::exists(scratch.Host("Work/new.txt")));
    EXPECT_FALSE(CreateFolder(scratch.System("WORK"))) << "the folder exists under another spelling";
}

// The port keeps the listings of folders it searched; each step below changes the folder,
// by the port itself or from outside, and the next lookup must see the folder as it is now.
TEST(HostPaths, LookupsFollowEveryChangeOfTheFolder) {
    ScratchFolder scratch;
    ASSERT_TRUE(CreateFolder(scratch.System("Work")));
    const std::string folder = scratch.Host().string() + "/Work/";
    const std::string asked = scratch.System("WORK\\REPORT.TXT");
    const std::string missing = folder + "REPORT.TXT";

    EXPECT_EQ(ToHostPath(asked), missing) << "nothing there yet";
    WriteHostFile(scratch.Host("Work/Report.txt"), "made by another program");
    EXPECT_EQ(ToHostPath(asked), folder + "Report.txt");
    WriteHostFile(scratch.Host("Work/REPORT.txt"), "a second spelling, first in byte order");
    EXPECT_EQ(ToHostPath(asked), folder + "REPORT.txt");
    std::filesystem::remove(scratch.Host("Work/REPORT.txt"));
    EXPECT_EQ(ToHostPath(asked), folder + "Report.txt");
    std::filesystem::rename(scratch.Host("Work/Report.txt"), scratch.Host("Work/report.txt"));
    EXPECT_EQ(ToHostPath(asked), folder + "report.txt");
    std::filesystem::remove(scratch.Host("Work/report.txt"));
    EXPECT_EQ(ToHostPath(asked), missing);

    // The same through the port's own calls.
    { File file(scratch.System("Work\\report.TXT"), OpenMode::CreateNew); }
    EXPECT_EQ(ToHostPath(asked), folder + "report.TXT");
    ASSERT_TRUE(CreateFolder(scratch.System("Work\\Sub")));
    EXPECT_EQ(ToHostPath(scratch.System("WORK\\SUB")), folder + "Sub");
    ASSERT_TRUE(RemoveFolder(scratch.System("WORK\\SUB")));
    EXPECT_EQ(ToHostPath(scratch.System("WORK\\SUB")), folder + "SUB");
    ASSERT_TRUE(DeleteFile(asked));
    EXPECT_EQ(ToHostPath(asked), missing);
    EXPECT_FALSE(std::filesystem::exists(scratch.Host("Work/report.TXT")));
}

// Unpacking puts many new files into one folder, each looked up first; every one of them
// must land under its own name and be found again in any case.
TEST(HostPaths, ManyNewFilesInOneFolderAreEachFoundAgain) {
    ScratchFolder scratch;
    ASSERT_TRUE(CreateFolder(scratch.System("Many")));
    for (int i = 0; i < 3000; ++i) {
        File file(scratch.System("MANY\\Item" + std::to_string(i) + ".dat"), OpenMode::CreateNew);
        ASSERT_TRUE(file.IsOpen()) << i;
    }
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Host("Many"))) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 3000);
    const std::string folder = scratch.Host().string() + "/Many/";
    for (int i : {0, 1, 1234, 2999})
        EXPECT_EQ(ToHostPath(scratch.System("many\\ITEM" + std::to_string(i) + ".DAT")),
                  folder + "Item" + std::to_string(i) + ".dat");
}

TEST(HostAttributes, DotNamesAreHiddenAndLinksAreNotFollowed) {
    ScratchFolder scratch;
    WriteHostFile(scratch.Host(".profile"), "x");
    WriteHostFile(scratch.Host("target.txt"), "x");
    std::filesystem::create_directory(scratch.Host("folder"));
    std::filesystem::create_symlink(scratch.Host("target.txt"), scratch.Host("file-link"));
    std::filesystem::create_directory_symlink(scratch.Host("folder"), scratch.Host("folder-link"));
    std::filesystem::create_symlink(scratch.Host("gone"), scratch.Host("dangling"));

    EXPECT_EQ(GetAttributes(scratch.System(".profile")) & kAttrHidden, kAttrHidden);
    EXPECT_EQ(GetAttributes(scratch.System("target.txt")) & (kAttrHidden | kAttrSystem), 0u);
    for (const char* link : {"file-link", "folder-link", "dangling"}) {
        const std::uint32_t attributes = GetAttributes(scratch.System(link));
        ASSERT_NE(attributes, kNoAttributes) << link;
        EXPECT_NE(attributes & kAttrReparsePoint, 0u) << link;
        EXPECT_EQ(attributes & kAttrDirectory, 0u) << link << ": removed as a link, never as its folder";
    }
    // A folder listing sees the links as entries of their own.
    FolderFind find;
    int links = 0;
    for (bool more = find.First(scratch.System("*-link"), kAttrReadOnly | kAttrHidden | kAttrSystem); more;
         more = find.Next())
        if ((find.Entry().attributes & kAttrReparsePoint) != 0) ++links;
    EXPECT_EQ(links, 2);

    // CreateNew never writes through a link, not even a dangling one.
    File file(scratch.System("dangling"), OpenMode::CreateNew);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(scratch.Host("gone")));
    // Deleting a link leaves its target.
    EXPECT_TRUE(DeleteFile(scratch.System("file-link")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Host("target.txt")));
}

TEST(HostAttributes, ReadOnlyIsTheMissingOwnerWriteBit) {
    ScratchFolder scratch;
    WriteHostFile(scratch.Host("f.txt"), "x");
    namespace fs = std::filesystem;
    fs::permissions(scratch.Host("f.txt"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_NE(GetAttributes(scratch.System("f.txt")) & kAttrReadOnly, 0u);
    ASSERT_TRUE(SetReadOnly(scratch.System("f.txt"), false));
    EXPECT_NE(fs::status(scratch.Host("f.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(HostSystem, PrivateFolderIsForItsOwnerOnly) {
    ScratchFolder scratch;
    ASSERT_TRUE(CreatePrivateFolder(scratch.System("mine")));
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(scratch.Host("mine")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(HostSystem, TempFolderComesFromTmpdirElseTmp) {
    ScratchFolder scratch;
    {
        qvbtest::ScopedEnvironment environment;
        environment.Set("TMPDIR", std::nullopt);
        EXPECT_EQ(GetTempFolder(), "Z:\\tmp\\");
        environment.Set("TMPDIR", "");
        EXPECT_EQ(GetTempFolder(), "Z:\\tmp\\");
        environment.Set("TMPDIR", scratch.Host().string() + "/");
        EXPECT_EQ(GetTempFolder(), scratch.System());
    }
}

TEST(HostSystem, TempFilesAreCreatedForTheOwnerOnly) {
    ScratchFolder scratch;
    const std::string path = CreateUniqueTempFile(scratch.System(), "qvb");
    ASSERT_FALSE(path.empty());
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(ToHostPath(path)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(HostSystem, EveryDriveLetterNamesTheFixedHostRoot) {
    for (const char* root : {"C:\\", "d:\\", "Z:\\"}) EXPECT_EQ(GetDriveType(root), kDriveFixed) << root;
    EXPECT_EQ(GetDriveType("C:\\qvb-no-such-folder\\"), kDriveNoRoot);
}

}  // namespace

#endif  // _WIN32
