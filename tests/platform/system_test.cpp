// Temporary folder and files, drives, the current folder and the program's own path.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/files.h"
#include "platform/system.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace {

using namespace platform;
using qvbtest::ScratchFolder;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

TEST(TempFolder, IsAnExistingFolderEndingInABackslash) {
    const std::string folder = GetTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(folder[1], ':') << folder;
    const std::uint32_t attributes = GetAttributes(folder);
    ASSERT_NE(attributes, kNoAttributes) << folder;
    EXPECT_NE(attributes & kAttrDirectory, 0u);
}

TEST(TempFolder, FollowsTheEnvironment) {
    ScratchFolder scratch;
    qvbtest::ScopedEnvironment environment;
    environment.SetTempFolder(scratch.Host().string());
    EXPECT_EQ(GetTempFolder(), scratch.System());
}

TEST(UniqueTempFile, NameIsFolderPrefixHexAndTmp) {
    ScratchFolder scratch;
    struct Case {
        const char* prefix;
        const char* kept;
    };
    const Case cases[] = {{"qvb", "qvb"}, {"qvbrun", "qvb"}, {"ab", "ab"}, {"", ""}};
    std::set<std::string> seen;
    for (const Case& c : cases) {
        const std::string path = CreateUniqueTempFile(scratch.System(), c.prefix);
        ASSERT_FALSE(path.empty()) << c.prefix;
        ASSERT_EQ(path.rfind(scratch.System() + c.kept, 0), 0u) << path;
        ASSERT_GE(path.size(), scratch.System().size() + 5) << path;
        ASSERT_EQ(path.substr(path.size() - 4), ".tmp") << path;
        const std::string number = path.substr(scratch.System().size() + std::string(c.kept).size(),
                                               path.size() - 4 - scratch.System().size() - std::string(c.kept).size());
        EXPECT_GE(number.size(), 1u) << path;
        EXPECT_LE(number.size(), 4u) << path;
        for (char digit : number) EXPECT_TRUE(IsHexDigit(digit)) << path;

        const std::uint32_t attributes = GetAttributes(path);
        ASSERT_NE(attributes, kNoAttributes) << "the file is created";
        EXPECT_EQ(attributes & kAttrDirectory, 0u);
        File file(path, OpenMode::Read);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(FileSize(file.Get()), 0) << "and empty";
        EXPECT_TRUE(seen.insert(path).second) << "each call makes a new name";
    }
}

TEST(UniqueTempFile, SecondCallNeverReusesTheFirstName) {
    ScratchFolder scratch;
    const std::string first = CreateUniqueTempFile(scratch.System(), "qvb");
    const std::string second = CreateUniqueTempFile(scratch.System(), "qvb");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
}

TEST(UniqueTempFile, FolderWithoutBackslashGetsOne) {
    ScratchFolder scratch;
    std::string folder = scratch.System();
    folder.pop_back();
    const std::string path = CreateUniqueTempFile(folder, "qvb");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(scratch.System() + "qvb", 0), 0u) << path;
    EXPECT_NE(GetAttributes(path), kNoAttributes);
}

TEST(UniqueTempFile, FailsInAMissingFolder) {
    ScratchFolder scratch;
    EXPECT_EQ(CreateUniqueTempFile(scratch.System("missing\\"), "qvb"), "");
}

TEST(DriveType, RootOfTheTempFolderIsAFixedDisk) {
    const std::string temp = GetTempFolder();
    ASSERT_GE(temp.size(), 3u);
    const std::string root = temp.substr(0, 3);
    const unsigned type = GetDriveType(root);
    EXPECT_NE(type, kDriveCdRom);
    EXPECT_NE(type, kDriveNoRoot);
}

TEST(CurrentFolder, IsSetAndReadBack) {
    ScratchFolder scratch;
    const std::string saved = GetCurrentFolder();
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(SetCurrentFolder(scratch.System()));
    std::string expected = scratch.System();
    expected.pop_back();
    EXPECT_EQ(GetCurrentFolder(), expected) << "no trailing backslash below a root";

    // Relative names now resolve inside the folder.
    ASSERT_TRUE(CreateFolder("inner"));
    EXPECT_NE(GetAttributes(scratch.System("inner")) & kAttrDirectory, 0u);
    ASSERT_TRUE(SetCurrentFolder("inner"));
    EXPECT_EQ(GetCurrentFolder(), scratch.System("inner"));

    EXPECT_FALSE(SetCurrentFolder(scratch.System("missing")));
    EXPECT_EQ(GetCurrentFolder(), scratch.System("inner")) << "a failed change leaves it";
    ASSERT_TRUE(SetCurrentFolder(saved));
    EXPECT_EQ(GetCurrentFolder(), saved);
}

TEST(ProgramPath, NamesTheRunningExecutable) {
    const std::string program = GetProgramPath();
    ASSERT_GT(program.size(), 3u);
    EXPECT_EQ(program[1], ':') << program;
    EXPECT_NE(program.find('\\'), std::string::npos);
    const std::uint32_t attributes = GetAttributes(program);
    ASSERT_NE(attributes, kNoAttributes) << program;
    EXPECT_EQ(attributes & kAttrDirectory, 0u);
    EXPECT_NE(program.find("platform_tests"), std::string::npos) << program;
}

}  // namespace

#ifndef _WIN32
// The host's fallback is its own temporary folder: the Windows literal "c:\temp\" would name a
// folder "/temp" made at the host's root.
TEST(FallbackTempFolder, IsTheHostsOwnTemporaryFolder) {
    qvbtest::ScratchFolder scratch;
    qvbtest::ScopedEnvironment environment;
    environment.Set("TMPDIR", scratch.Host().string());
    EXPECT_EQ(platform::GetFallbackTempFolder(), scratch.System());
    environment.Set("TMPDIR", (scratch.Host() / "missing").string());
    EXPECT_EQ(platform::GetFallbackTempFolder(), "Z:\\tmp\\");
}
#else
TEST(FallbackTempFolder, IsCTemp) { EXPECT_EQ(platform::GetFallbackTempFolder(), "c:\\temp\\"); }
#endif
