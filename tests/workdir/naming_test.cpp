// Working folder names and temporary files, in real temporary folders.
#include "workdir/naming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override { environment_.SetTempFolder(temp_.Host().string()); }

    void MakeFolder(const std::string& name) { fs::create_directory(temp_.Host(name)); }
    void MakeFile(const std::string& name) { qvbtest::WriteHostFile(temp_.Host(name), ""); }

    // Every entry of the temporary folder, so a test can tell that nothing was left behind.
    int EntryCount() const {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp_.Host())) ++count;
        return count;
    }

    qvbtest::ScratchFolder temp_;
    qvbtest::ScopedEnvironment environment_;
};

TEST_F(WorkFolderTest, TakesTheFirstFreeNumberAndCreatesTheFolder) {
    struct Case {
        const char* title;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty temporary folder", {}, {}, "qvbrun_1"},
        {"first gap, not one past the highest", {"qvbrun_1", "qvbrun_3"}, {}, "qvbrun_2"},
        {"a plain file takes the number too", {}, {"qvbrun_1"}, "qvbrun_2"},
        {"a leftover with its marker is not reused", {"qvbrun_1"}, {"qvbrun_1\\fgk579434l.dat"}, "qvbrun_2"},
        {"no leading zeros", {"qvbrun_1", "qvbrun_2", "qvbrun_3", "qvbrun_4", "qvbrun_5", "qvbrun_6",
                              "qvbrun_7", "qvbrun_8", "qvbrun_9"},
         {}, "qvbrun_10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::ScratchFolder temp;
        qvbtest::ScopedEnvironment environment;
        environment.SetTempFolder(temp.Host().string());
        for (const auto& folder : c.folders) fs::create_directory(temp.Host(folder));
        for (const auto& file : c.files) qvbtest::WriteHostFile(temp.Host(file), "");

        const std::string chosen = ChooseWorkFolder();
        EXPECT_EQ(chosen, temp.System(c.expected + "\\"));
        EXPECT_TRUE(fs::is_directory(temp.Host(c.expected)));
        EXPECT_TRUE(fs::is_empty(temp.Host(c.expected)));
        if (!c.files.empty() && c.files[0].find("fgk579434l.dat") != std::string::npos) {
            EXPECT_TRUE(fs::exists(temp.Host(c.files[0]))) << "the leftover is not touched";
        }
    }
}

TEST_F(WorkFolderTest, LeavesNoTemporaryFileBehind) {
    const std::string chosen = ChooseWorkFolder();
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(EntryCount(), 1) << "only the working folder itself";
}

TEST_F(WorkFolderTest, TwoRunsNeverShareAFolder) {
    const std::string first = ChooseWorkFolder();
    const std::string second = ChooseWorkFolder();
    EXPECT_EQ(first, temp_.System("qvbrun_1\\"));
    EXPECT_EQ(second, temp_.System("qvbrun_2\\"));
}

TEST_F(WorkFolderTest, AllNumbersTakenGivesNoFolder) {
    for (int n = 1; n <= kWorkFolderCandidates; ++n) MakeFolder("qvbrun_" + std::to_string(n));
    EXPECT_EQ(ChooseWorkFolder(), "");
    EXPECT_EQ(EntryCount(), kWorkFolderCandidates) << "nothing created, no probe file left";
}

TEST_F(WorkFolderTest, TheFolderTakesFilesAndIsTheUsersAlone) {
    const std::string chosen = ChooseWorkFolder();
    ASSERT_FALSE(chosen.empty());
    const std::string path = chosen + "probe.txt";
    {
        platform::File file(path, platform::OpenMode::CreateNew);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(platform::WriteFile(file.Get(), "abc", 3), 3);
    }
    EXPECT_EQ(qvbtest::ReadHostFile(temp_.Host("qvbrun_1/probe.txt")), "abc");
    EXPECT_TRUE(fs::create_directory(temp_.Host("qvbrun_1/sub")));
    EXPECT_TRUE(platform::DeleteFile(path));
#ifndef _WIN32
    EXPECT_EQ(fs::status(temp_.Host("qvbrun_1")).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

TEST_F(WorkFolderTest, TempFileUsesThePrefixAndIsCreatedEmpty) {
    char out[260];
    MakeTempFile(out, "qvbextra");
    const std::string path = out;
    const std::string folder = temp_.System();
    ASSERT_EQ(path.compare(0, folder.size(), folder), 0) << path;
    const std::string name = path.substr(folder.size());
    EXPECT_EQ(name.substr(0, 3), "qvb");
    EXPECT_NE(name.substr(3, 5), "extra") << "at most three characters of the prefix";
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_TRUE(fs::is_regular_file(temp_.Host(name)));
    EXPECT_EQ(fs::file_size(temp_.Host(name)), 0u);
}

// The fallback folder stands in for "c:\temp\" so that the test stays inside its own folder.
class FallbackTest : public ::testing::Test {
protected:
    std::string Make(const std::string& tempFolder) {
        char out[260];
        std::memset(out, 'x', sizeof out);
        MakeTempFileIn(out, "qvb", tempFolder, fallback_);
        return out;
    }

    qvbtest::ScratchFolder scratch_;
    const std::string missingTemp_ = scratch_.System("missing\\");
    const std::string fallback_ = scratch_.System("temp\\");
};

TEST_F(FallbackTest, MissingTempFolderCreatesTheFallbackAndItsFirstName) {
    EXPECT_EQ(Make(missingTemp_), fallback_ + "RMS0.tmp");
    EXPECT_TRUE(fs::is_regular_file(scratch_.Host("temp/RMS0.tmp")));
    EXPECT_EQ(Make(missingTemp_), fallback_ + "RMS1.tmp") << "an existing name is never reused";
}

TEST_F(FallbackTest, ExistingEntriesAreSkippedAndNeverTruncated) {
    qvbtest::WriteHostFile(scratch_.Host("temp/RMS0.tmp"), "keep me");
    fs::create_directory(scratch_.Host("temp/RMS1.tmp"));
    EXPECT_EQ(Make(missingTemp_), fallback_ + "RMS2.tmp");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("temp/RMS0.tmp")), "keep me");
}

TEST_F(FallbackTest, NoUsableFolderAtAllGivesAnEmptyName) {
    // The fallback's parent is a plain file, so the fallback cannot be created.
    qvbtest::WriteHostFile(scratch_.Host("blocker"), "");
    char out[260];
    std::memset(out, 'x', sizeof out);
    MakeTempFileIn(out, "qvb", missingTemp_, scratch_.System("blocker\\temp\\"));
    EXPECT_STREQ(out, "");
}

// A fallback directly at a drive root would stay there for good: it is never made, and no
// fallback at all gives no file.
TEST_F(FallbackTest, AFallbackAtADriveRootIsNeverMade) {
    const std::string name = "qvb-never-made-" + std::to_string(std::hash<std::string>{}(scratch_.System()) % 1000000);
    char out[260];
    std::memset(out, 'x', sizeof out);
    MakeTempFileIn(out, "qvb", missingTemp_, "Z:\\" + name + "\\");
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(fs::exists(platform::ToHostPath("Z:\\" + name)));
    std::memset(out, 'x', sizeof out);
    MakeTempFileIn(out, "qvb", missingTemp_, "");
    EXPECT_STREQ(out, "");
}

TEST_F(FallbackTest, AnEmptyTempFolderCountsAsMissing) {
    EXPECT_EQ(Make(""), fallback_ + "RMS0.tmp");
}

}  // namespace

#ifndef _WIN32
// A temporary folder that is gone sends the working folder to the host's own temporary folder,
// and no "/temp" appears at the root.
TEST(ChooseWorkFolder, AMissingTemporaryFolderFallsBackToTheHostsOwn) {
    qvbtest::ScratchFolder scratch;
    qvbtest::ScopedEnvironment environment;
    const bool rootTempExisted = std::filesystem::exists("/temp");
    environment.Set("TMPDIR", (scratch.Host() / "gone").string());
    const std::string folder = ChooseWorkFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind("Z:\\tmp\\qvbrun_", 0), 0u) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(platform::ToHostPath(folder)));
    std::filesystem::remove(platform::ToHostPath(folder));
    EXPECT_EQ(std::filesystem::exists("/temp"), rootTempExisted);
    EXPECT_FALSE(std::filesystem::exists(scratch.Host() / "gone"));
}
#endif
