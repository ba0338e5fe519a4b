#include "package/file_container.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path_helpers.h"
#include "platform/files.h"
#include "platform/system.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace {

using qvbtest::ScratchFolder;

TEST(FileContainer, StartsClosedAndEmpty) {
    TFileContainer container(false);
    EXPECT_EQ(container.handle, -1);
    EXPECT_FALSE(container.ownsHandle);
    EXPECT_TRUE(container.packageFolder.empty());
    EXPECT_TRUE(container.runtimePath.empty());
    EXPECT_TRUE(container.contentPath.empty());
    EXPECT_EQ(container.packageFlags, 0);
    EXPECT_EQ(container.directoryOffset, 0u);
    EXPECT_EQ(container.currentLength, 0u);
    EXPECT_STREQ(container.currentEntry.path, "");
    EXPECT_EQ(container.currentEntry.auxValue, kDefaultAuxValue);
    EXPECT_EQ(container.createdFiles.Count(), 0);
    EXPECT_EQ(container.unpackList.Count(), 0);
    EXPECT_EQ(container.entries.Count(), 0);
    EXPECT_EQ(container.luggageFiles.Count(), 0);
    EXPECT_EQ(container.luggageFolders.Count(), 0);
}

TEST(FileContainer, WithoutAWorkFolderTheProgramsOwnFolderIsUsed) {
    TFileContainer container(false);
    const std::string program = platform::GetProgramPath();
    ASSERT_NE(program.find('\\'), std::string::npos);
    EXPECT_EQ(container.workFolder, program.substr(0, program.rfind('\\') + 1));
}

TEST(FileContainer, WithAWorkFolderAFreshOneBelowTheTemporaryFolderIsChosen) {
    ScratchFolder temp;
    qvbtest::ScopedEnvironment environment;
    environment.SetTempFolder(temp.Host().string());
    ASSERT_TRUE(std::filesystem::create_directory(temp.Host("qvbrun_1")));
    TFileContainer container(true);
    EXPECT_EQ(container.workFolder, temp.System("qvbrun_2\\"));
    EXPECT_EQ(container.workFolder.back(), '\\');
}

TEST(FileContainer, DestructorDeletesCreatedFilesAndClosesAnOwnedHandle) {
    ScratchFolder scratch;
    qvbtest::WriteHostFile(scratch.Host("one.tmp"), "1");
    qvbtest::WriteHostFile(scratch.Host("two.tmp"), "2");
    qvbtest::WriteHostFile(scratch.Host("kept.txt"), "k");
    qvbtest::WriteHostFile(scratch.Host("package.exe"), "abcd");
    platform::FileHandle owned = platform::kNoFile;
    {
        TFileContainer container(false);
        container.createdFiles.Add(scratch.System("one.tmp"));
        container.createdFiles.Add(scratch.System("missing.tmp"));  // a failed deletion is ignored
        container.createdFiles.Add(scratch.System("two.tmp"));
        container.handle = platform::OpenFile(scratch.System("package.exe"), platform::OpenMode::Read);
        ASSERT_NE(container.handle, platform::kNoFile);
        container.ownsHandle = true;
        owned = container.handle;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Host("one.tmp")));
    EXPECT_FALSE(std::filesystem::exists(scratch.Host("two.tmp")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Host("kept.txt")));
    char byte;
    EXPECT_LT(platform::ReadFile(owned, &byte, 1), 1) << "the owned handle is still open";
}

TEST(FileContainer, DestructorLeavesAHandleItDoesNotOwn) {
    ScratchFolder scratch;
    qvbtest::WriteHostFile(scratch.Host("package.exe"), "abcd");
    platform::File file(scratch.System("package.exe"), platform::OpenMode::Read);
    ASSERT_TRUE(file.IsOpen());
    {
        TFileContainer container(false);
        container.handle = file.Get();
    }
    char bytes[4];
    EXPECT_EQ(platform::ReadFile(file.Get(), bytes, 4), 4);
}

}  // namespace
