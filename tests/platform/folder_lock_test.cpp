// The lock a launcher holds on its working folder, taken on real files of a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/folder_use.h"
#include "scratch_folder.h"

namespace {

TEST(FolderLock, OneHolderAtATimeUntilItLetsGo) {
    qvbtest::ScratchFolder scratch;
    const std::string path = scratch.System("lock.dat");
    platform::FolderLock first;
    ASSERT_TRUE(first.Take(path, true));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(first.Path(), path);
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch.Host("lock.dat")));
    EXPECT_EQ(std::filesystem::file_size(scratch.Host("lock.dat")), 0u);

    // Another taker, even in the same process, is refused while it is held.
    platform::FolderLock second;
    EXPECT_FALSE(second.Take(path, false));
    EXPECT_FALSE(second.IsHeld());
#ifdef _WIN32
    // Nor can the file be deleted from under its holder.
    EXPECT_FALSE(platform::DeleteFile(path));
#endif
    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(second.Take(path, false));
    // Now the first one is the one refused.
    EXPECT_FALSE(first.Take(path, false));
    second.Release();
    EXPECT_TRUE(platform::DeleteFile(path));
}

TEST(FolderLock, TakesOnlyWhatItWasAskedFor) {
    qvbtest::ScratchFolder scratch;
    qvbtest::WriteHostFile(scratch.Host("there.dat"), "");
    std::filesystem::create_directory(scratch.Host("folder.dat"));
    struct Case {
        const char* title;
        std::string path;
        bool create;
    };
    const Case cases[] = {
        {"a missing file, not to be made", scratch.System("missing.dat"), false},
        {"a file to be made that is there already", scratch.System("there.dat"), true},
        {"a folder", scratch.System("folder.dat"), false},
        {"a folder, to be made", scratch.System("folder.dat"), true},
        {"below a missing folder", scratch.System("gone\\lock.dat"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        platform::FolderLock lock;
        EXPECT_FALSE(lock.Take(c.path, c.create));
        EXPECT_FALSE(lock.IsHeld());
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Host("missing.dat")));
    EXPECT_FALSE(std::filesystem::exists(scratch.Host("gone")));
}

// A folder that nothing holds, then one with a file open in it: the answer follows the hold.
TEST(FolderInUse, AnOpenFileBelowMakesTheFolderUsed) {
    qvbtest::ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Host("run\\sub"));
    qvbtest::WriteHostFile(scratch.Host("run\\sub\\data.bin"), "data");
    qvbtest::WriteHostFile(scratch.Host("run\\top.bin"), "top");
    const std::string folder = scratch.System("run");
    EXPECT_FALSE(platform::IsFolderInUse(folder));
    {
        platform::File held(scratch.System("run\\sub\\data.bin"), platform::OpenMode::Read);
        ASSERT_TRUE(held.IsOpen());
        EXPECT_TRUE(platform::IsFolderInUse(folder));
        EXPECT_TRUE(platform::IsFolderInUse(folder + "\\"));
    }
    EXPECT_FALSE(platform::IsFolderInUse(folder));
    // Looking changed nothing.
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("run\\sub\\data.bin")), "data");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("run\\top.bin")), "top");
}

}  // namespace
