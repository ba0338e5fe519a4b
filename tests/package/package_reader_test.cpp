// The reader a runtime program uses: whole items, payloads read in pieces that never run past
// their end, folder listings and luggage, on real package files.
#include "package/package_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "package/package_writer.h"
#include "platform/files.h"
#include "scratch_folder.h"
#include "title_builder.h"

using qvbtest::DosTime;

namespace {

const std::uint32_t kTime = DosTime(2002, 2, 2, 2, 2, 2);

class PackageReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        contents_ = qvbtest::TitleWithRuntime(title_.scratch, kTime,
                                              {
                                                  qvbtest::RawItem("C:\\t\\pics\\cover.jpg", picture_, kTime),
                                                  qvbtest::RawItem("C:\\t\\pics\\logo.bmp", "BM..", kTime),
                                                  qvbtest::RawItem("C:\\t\\empty.dat", "", kTime),
                                              });
        contents_.unpackNames = {"C:\\t\\run.exe"};
        contents_.luggageFiles = {qvbtest::Luggage("C:\\t\\readme.txt", "C:\\docs\\readme.txt")};
        ASSERT_TRUE(title_.Write(contents_));
    }

    const std::string picture_ = std::string("\xFF\xD8\xFF\xE1", 4) + std::string(1000, 'p') + "\xFF\xD9";
    qvbtest::OpenTitle title_;
    TPackageContents contents_;
    TPackageReader reader_;
};

TEST_F(PackageReaderTest, ReadsStoredItemsWhole) {
    ASSERT_TRUE(reader_.Open(title_.PackagePath()));
    EXPECT_TRUE(reader_.IsOpen());
    EXPECT_EQ(reader_.PackageFolder(), title_.scratch.System());

    std::string bytes;
    ASSERT_TRUE(reader_.ReadItem("C:\\t\\pics\\cover.jpg", bytes));
    EXPECT_EQ(bytes, picture_);
    ASSERT_TRUE(reader_.ReadItem("c:\\t\\empty.dat", bytes));
    EXPECT_EQ(bytes, "");
    ASSERT_TRUE(reader_.ReadItem("C:\\t\\run.exe", bytes));
    EXPECT_EQ(bytes, contents_.items[0].payload) << "a compressed item reads as its archive";

    bytes = "untouched";
    EXPECT_FALSE(reader_.ReadItem("C:\\t\\missing.jpg", bytes));
    EXPECT_FALSE(reader_.ReadItem("C:\\t\\readme.txt", bytes)) << "luggage is not in the package";
    EXPECT_EQ(bytes, "untouched");
}

TEST_F(PackageReaderTest, ReadsAPayloadInPiecesUpToItsEnd) {
    ASSERT_TRUE(reader_.Open(title_.PackagePath()));
    char piece[300];
    EXPECT_EQ(reader_.Read(piece, sizeof piece), -1) << "nothing located yet";

    std::uint32_t length = 0;
    TFileContainerTreeEntry entry;
    ASSERT_TRUE(reader_.Locate("C:\\t\\pics\\cover.jpg", length, entry));
    EXPECT_EQ(length, picture_.size());
    EXPECT_EQ(std::string(entry.path), "C:\\t\\pics\\cover.jpg");
    EXPECT_EQ(entry.storage & 1, 0);
    std::string read;
    for (std::int64_t got; (got = reader_.Read(piece, sizeof piece)) > 0;) read.append(piece, static_cast<std::size_t>(got));
    EXPECT_EQ(read, picture_) << "the next item's record and the directory stay unread";
    EXPECT_EQ(reader_.Read(piece, sizeof piece), 0);

    EXPECT_FALSE(reader_.Locate("C:\\t\\none", length, entry));
    EXPECT_EQ(reader_.Read(piece, sizeof piece), -1) << "a failed lookup forgets the last one";
}

TEST_F(PackageReaderTest, ListsFoldersAndFindsLuggage) {
    ASSERT_TRUE(reader_.Open(title_.PackagePath()));
    std::vector<std::string> paths;
    ASSERT_TRUE(reader_.ListFolder("C:\\t", kListBelow, paths));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\t\\empty.dat", "C:\\t\\pics\\cover.jpg", "C:\\t\\pics\\logo.bmp",
                                               "C:\\t\\run.exe"}));
    paths.clear();
    ASSERT_TRUE(reader_.ListFolder("C:\\t\\pics\\", kListDirectPictures, paths));
    EXPECT_EQ(paths, std::vector<std::string>{"C:\\t\\pics\\logo.bmp"});
    EXPECT_EQ(reader_.Entries().size(), contents_.items.size());

    std::string place;
    ASSERT_TRUE(reader_.FindLuggage("C:\\t\\readme.txt", false, place));
    EXPECT_EQ(place, title_.scratch.System() + "docs\\readme.txt");
}

TEST_F(PackageReaderTest, OpeningAgainReplacesThePackageAndAFailureLeavesItClosed) {
    ASSERT_TRUE(reader_.Open(title_.PackagePath()));
    TPackageContents other = contents_;
    other.items = {qvbtest::RawItem("C:\\u\\only.txt", "only", kTime)};
    other.unpackNames.clear();
    other.luggageFiles.clear();
    other.programImage = qvbtest::FakeProgramImage();
    const std::string otherPath = title_.scratch.System("other.exe");
    ASSERT_TRUE(WritePackageFile(otherPath, other));

    ASSERT_TRUE(reader_.Open(otherPath));
    EXPECT_EQ(reader_.Entries().size(), 1u);
    EXPECT_EQ(reader_.Container()->unpackList.Count(), 0) << "nothing of the first package is kept";
    std::string bytes;
    EXPECT_FALSE(reader_.ReadItem("C:\\t\\pics\\cover.jpg", bytes));
    // Windows refuses to delete an open file: the first package was closed.
    EXPECT_TRUE(platform::DeleteFile(title_.PackagePath()));

    EXPECT_FALSE(reader_.Open(title_.scratch.System("missing.exe")));
    EXPECT_FALSE(reader_.IsOpen());
    EXPECT_TRUE(reader_.Entries().empty());
    EXPECT_EQ(reader_.PackageFolder(), "");
    EXPECT_TRUE(platform::DeleteFile(otherPath));
}

}  // namespace
