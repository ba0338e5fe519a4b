// Temporary folder and files, drives, the current folder and the program's own path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>
#include <string>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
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
// Never a folder at a drive root ("c:\temp" would stay there for good): the user's own
// temporary folder below the local application data.
TEST(FallbackTempFolder, IsTheUsersOwnBelowTheLocalApplicationData) {
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    const std::string fallback = platform::GetFallbackTempFolder();
    EXPECT_EQ(platform::CompareTextNoCase(fallback.c_str(), (std::string(local) + "\\Temp\\").c_str()), 0) << fallback;
    EXPECT_NE(platform::GetAttributes(fallback) & platform::kAttrDirectory, 0u);
}
#endif

// The choice among the forms of the temporary folder: the first that is there and leaves room
// for temporary names (246 characters with the trailing backslash, MAX_PATH - 14).
TEST(PickTempFolder, TakesTheFirstFormThatExistsAndFits) {
    const std::string fits = "C:\\" + std::string(242, 'a') + "\\";  // 246 characters
    const std::string tooLong = "C:\\" + std::string(243, 'a') + "\\";
    ASSERT_EQ(fits.size(), 246u);
    struct Case {
        const char* title;
        std::vector<std::string> candidates;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"as given", {"C:\\Users\\ann\\Temp\\", "C:\\Users\\ann\\Temp\\"}, "C:\\Users\\ann\\Temp\\"},
        {"not in the code page: its short form", {"", "C:\\Users\\5A2F~1\\Temp\\"}, "C:\\Users\\5A2F~1\\Temp\\"},
        {"too long: its short form", {tooLong, "C:\\AAAAAA~1\\"}, "C:\\AAAAAA~1\\"},
        {"at the limit: as given", {fits, "C:\\AAAAAA~1\\"}, fits},
        {"no short names: the user's own folder", {"", "", "C:\\Users\\ann\\AppData\\Local\\Temp\\", ""},
         "C:\\Users\\ann\\AppData\\Local\\Temp\\"},
        {"no short names, the own one too long", {tooLong, tooLong, tooLong, "C:\\USERS\\ANN~1\\Temp\\"},
         "C:\\USERS\\ANN~1\\Temp\\"},
        {"nothing will do", {"", tooLong, "", tooLong}, ""},
        {"no candidates", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(platform::PickTempFolder(c.candidates), c.expected);
    }
}

// Temporary names are never asked for below a folder past the limit: GetTempFileNameA
// misbehaves there rather than failing.
TEST(CreateUniqueTempFile, RefusesAFolderPastTheLimitOfTemporaryNames) {
    qvbtest::ScratchFolder scratch;
    std::string relative;
    while (scratch.System().size() + relative.size() < 246) relative += std::string(1, 'e');
    // 247 characters with the backslash: one past the limit, still a valid folder path.
    std::filesystem::create_directories(scratch.Host(relative));
    const std::string folder = scratch.System(relative + "\\");
    ASSERT_EQ(folder.size(), 247u);
    EXPECT_EQ(platform::CreateUniqueTempFile(folder, "qvb"), "");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Host(relative)));
    const std::string shorter = scratch.System();
    const std::string made = platform::CreateUniqueTempFile(shorter, "qvb");
    EXPECT_EQ(made.rfind(shorter + "qvb", 0), 0u) << made;
    platform::DeleteFile(made);
}

#ifdef _WIN32
// The system's folder as users have it: a name the ANSI code page cannot hold, or longer than
// temporary names allow. What comes back is short enough, free of '?', and names a real
// folder: the folder itself for a foreign name (a file made through the answer by an ANSI call
// is there under the folder's own UTF-16 name), the user's own "<LocalAppData>\Temp" for one
// too long.
TEST(TempFolder, AForeignOrLongFolderComesInAFormThatAnsiCallsReach) {
    qvbtest::ScratchFolder scratch;
    const std::wstring base = scratch.Host().wstring();
    std::wstring longFolder = base;
    while (longFolder.size() < 257) longFolder += L"\\" + std::wstring(std::min<std::size_t>(100, 257 - longFolder.size() - 1), L'd');
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    const std::wstring own = std::wstring(local) + L"\\Temp";
    struct Case {
        const char* title;
        std::wstring folder;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {"cyrillic", base + L"\\\u042e\u0440\u0438\u0439", base + L"\\\u042e\u0440\u0438\u0439"},
        {"247 characters", longFolder.substr(0, 247), own},
        {"257 characters", longFolder, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NE(c.folder.back(), L'\\');
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + c.folder), ignored);
        ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::path(L"\\\\?\\" + c.folder)));
        qvbtest::ScopedEnvironment environment;
        environment.SetTempFolder(scratch.Host().string());
        ASSERT_EQ(_wputenv_s(L"TMP", c.folder.c_str()), 0);
        ASSERT_EQ(_wputenv_s(L"TEMP", c.folder.c_str()), 0);
        const std::string temp = platform::GetTempFolder();
        ASSERT_FALSE(temp.empty());
        EXPECT_LE(temp.size(), platform::kMaxTempFolderLength) << temp;
        EXPECT_EQ(temp.find('?'), std::string::npos) << temp;
        EXPECT_EQ(temp.back(), '\\');
        const std::string name = "probe " + std::to_string(&c - cases.data()) + ".txt";
        {
            platform::File probe(temp + name, platform::OpenMode::CreateNew);
            ASSERT_TRUE(probe.IsOpen()) << temp;
        }
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(L"\\\\?\\" + c.expected) / name)) << temp;
        platform::DeleteFile(temp + name);
        const std::string made = platform::CreateUniqueTempFile(temp, "qvb");
        EXPECT_FALSE(made.empty()) << temp;
        platform::DeleteFile(made);
    }
}
#endif
