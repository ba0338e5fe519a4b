// The build's looks at its inputs: a folder's tree walked, and one file's facts, on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/tree_walk.h"
#include "scratch_folder.h"

namespace {

using namespace platform;
using qvbtest::ScratchFolder;
using qvbtest::WriteHostFile;

// 2024-05-01 12:30:14, as DOS writes it: year since 1980, month, day; hour, minute, seconds / 2.
constexpr std::uint32_t kMay2024 = (44u << 25) | (5u << 21) | (1u << 16) | (12u << 11) | (30u << 5) | 7u;

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FileNames(const WalkedTree& tree) {
    std::vector<std::string> names;
    for (const WalkedTree::File& file : tree.files) names.push_back(file.relative);
    return Sorted(names);
}

const WalkedTree::File* FileOf(const WalkedTree& tree, const std::string& relative) {
    for (const WalkedTree::File& file : tree.files)
        if (file.relative == relative) return &file;
    return nullptr;
}

class TreeWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(scratch_.Host("tree/levels/deep/deeper"));
        std::filesystem::create_directories(scratch_.Host("tree/empty"));
        std::filesystem::create_directories(scratch_.Host("tree/.hidden"));
        WriteHostFile(scratch_.Host("tree/top.txt"), "top");
        WriteHostFile(scratch_.Host("tree/levels/map1.txt"), "map one!");
        WriteHostFile(scratch_.Host("tree/levels/deep/deeper/far.dat"), std::string(70000, 'f'));
        WriteHostFile(scratch_.Host("tree/.hidden/.dotfile"), "dot");
        ASSERT_TRUE(SetLastWriteTimeDos(scratch_.System("tree\\levels\\map1.txt"), kMay2024));
    }

    ScratchFolder scratch_;
};

TEST_F(TreeWalkTest, EveryFileAndFolderBelowWithEachFilesSizeAndTime) {
    WalkedTree tree;
    std::string reason;
    ASSERT_TRUE(WalkTree(scratch_.Host("tree").string(), tree, reason)) << reason;
    EXPECT_EQ(FileNames(tree), (std::vector<std::string>{".hidden/.dotfile", "levels/deep/deeper/far.dat",
                                                         "levels/map1.txt", "top.txt"}));
    EXPECT_EQ(Sorted(tree.folders),
              (std::vector<std::string>{".hidden", "empty", "levels", "levels/deep", "levels/deep/deeper"}));
    const WalkedTree::File* map = FileOf(tree, "levels/map1.txt");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->facts.kind, InputKind::File);
    EXPECT_EQ(map->facts.size, 8u);
    EXPECT_TRUE(map->facts.timeKnown);
    EXPECT_EQ(map->facts.dosTime, kMay2024);
    const WalkedTree::File* far = FileOf(tree, "levels/deep/deeper/far.dat");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->facts.size, 70000u);
    // What the walk found opens as that file, and nothing else has its identity.
    File opened(OpenInput(far->facts));
    ASSERT_TRUE(opened.IsOpen());
    EXPECT_EQ(FileSize(opened.Get()), 70000);
    EXPECT_TRUE(far->facts.identity.SameFileAs(IdentityOf(scratch_.System("tree\\levels\\deep\\deeper\\far.dat"))));
    EXPECT_FALSE(far->facts.identity.SameFileAs(map->facts.identity));
}

TEST_F(TreeWalkTest, AFolderWithNothingInItAndAMissingOne) {
    WalkedTree empty;
    std::string reason;
    ASSERT_TRUE(WalkTree(scratch_.Host("tree/empty").string(), empty, reason)) << reason;
    EXPECT_TRUE(empty.files.empty());
    EXPECT_TRUE(empty.folders.empty());
    WalkedTree missing;
    EXPECT_FALSE(WalkTree(scratch_.Host("tree/none").string(), missing, reason));
    EXPECT_FALSE(reason.empty());
}

TEST_F(TreeWalkTest, OneLookAtAnInputTellsFilesFoldersAndMissingNames) {
    const InputFacts file = InspectInput(scratch_.System("tree\\levels\\map1.txt"));
    EXPECT_EQ(file.kind, InputKind::File);
    EXPECT_EQ(file.size, 8u);
    EXPECT_TRUE(file.timeKnown);
    EXPECT_EQ(file.dosTime, kMay2024);
    EXPECT_TRUE(file.identity.known);
    File opened(OpenInput(file));
    ASSERT_TRUE(opened.IsOpen());
    char bytes[8];
    ASSERT_TRUE(ReadExactly(opened.Get(), bytes, sizeof bytes));
    EXPECT_EQ(std::string(bytes, sizeof bytes), "map one!");
    std::uint32_t time = 0;
    ASSERT_TRUE(LastWriteTimeDosOf(opened.Get(), time));
    EXPECT_EQ(time, kMay2024);

    EXPECT_EQ(InspectInput(scratch_.System("tree\\levels")).kind, InputKind::Folder);
    EXPECT_EQ(InspectInput(scratch_.System("tree\\gone.txt")).kind, InputKind::Missing);
    EXPECT_EQ(InspectInput(scratch_.System("tree\\top.txt\\below")).kind, InputKind::Missing);
    EXPECT_FALSE(IdentityOf(scratch_.System("tree\\gone.txt")).known);
}

#ifndef _WIN32
// Names in another case than the file's: looked up as Windows looks them up.
TEST_F(TreeWalkTest, AnInputNamedInAnotherCaseIsFound) {
    const InputFacts file = InspectInput(scratch_.System("TREE\\Levels\\MAP1.TXT"));
    EXPECT_EQ(file.kind, InputKind::File);
    EXPECT_EQ(file.size, 8u);
    EXPECT_TRUE(file.identity.SameFileAs(IdentityOf(scratch_.System("tree\\levels\\map1.txt"))));
}

// A link to a file is that file; a link to a folder is named but never entered (it could lead
// back up the tree); a dangling link is nothing at all.
TEST_F(TreeWalkTest, LinksLeadToTheirFilesAndFoldersLinkedAreNotEntered) {
    namespace fs = std::filesystem;
    fs::create_symlink("levels/map1.txt", scratch_.Host("tree/linked.txt"));
    fs::create_directory_symlink("levels", scratch_.Host("tree/levels-again"));
    fs::create_directory_symlink("..", scratch_.Host("tree/levels/up"));
    fs::create_symlink("nowhere.txt", scratch_.Host("tree/dangling.txt"));
    WalkedTree tree;
    std::string reason;
    ASSERT_TRUE(WalkTree(scratch_.Host("tree").string(), tree, reason)) << reason;
    EXPECT_EQ(FileNames(tree), (std::vector<std::string>{".hidden/.dotfile", "levels/deep/deeper/far.dat",
                                                         "levels/map1.txt", "linked.txt", "top.txt"}));
    EXPECT_EQ(Sorted(tree.folders), (std::vector<std::string>{".hidden", "empty", "levels", "levels-again",
                                                              "levels/deep", "levels/deep/deeper", "levels/up"}));
    const WalkedTree::File* linked = FileOf(tree, "linked.txt");
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->facts.size, 8u);
    EXPECT_EQ(linked->facts.dosTime, kMay2024);
    EXPECT_TRUE(linked->facts.identity.SameFileAs(FileOf(tree, "levels/map1.txt")->facts.identity));

    // One at a time, as a build's listed items are looked at.
    const InputFacts file = InspectInput(scratch_.System("tree\\linked.txt"));
    EXPECT_EQ(file.kind, InputKind::File);
    EXPECT_TRUE(file.identity.SameFileAs(IdentityOf(scratch_.System("tree\\levels\\map1.txt"))));
    const InputFacts folder = InspectInput(scratch_.System("tree\\levels-again"));
    EXPECT_EQ(folder.kind, InputKind::FolderLink);
    EXPECT_EQ(folder.error, EISDIR);
    const InputFacts dangling = InspectInput(scratch_.System("tree\\dangling.txt"));
    EXPECT_EQ(dangling.kind, InputKind::Unreadable);
    EXPECT_EQ(dangling.error, ENOENT);
}
#endif

}  // namespace
