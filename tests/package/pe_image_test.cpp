// Signed titles and the PE checksum, on real files whose program image is a hand-made PE
// header: the certificate table is laid out as Authenticode signing tools lay it out (zero
// padding to a multiple of 8, one WIN_CERTIFICATE entry, the security directory pointing at
// it), so every offset here comes from the PE format, not from the code under test.
#include "package/pe_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "package/file_container.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "platform/files.h"
#include "program_image.h"
#include "scratch_folder.h"
#include "title_builder.h"

using qvbtest::DosTime;
using namespace qvbtest::pe;

namespace {

const std::uint32_t kTime = DosTime(2011, 11, 11, 11, 11, 10);

class SignedTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        contents_.programImage = ProgramImage();
        contents_.runtimePath = "C:\\t\\run.exe";
        contents_.contentPath = "C:\\t\\start.dat";
        contents_.unpackNames = {"C:\\t\\run.exe", "C:\\t\\start.dat"};
        contents_.items = {
            qvbtest::ZipItem(scratch_, "C:\\t\\run.exe", "the runtime", kTime),
            qvbtest::ZipItem(scratch_, "C:\\t\\start.dat", std::string(5000, 's'), kTime),
            qvbtest::RawItem("C:\\t\\cover.jpg", picture_, kTime),
        };
        ASSERT_TRUE(BuildPackage(contents_, unsigned_));
    }

    // Writes bytes as title.exe and finds its package's end; false when refused.
    bool Locate(const std::string& bytes, TPackageEnd& end) {
        qvbtest::WriteHostFile(scratch_.Host("title.exe"), bytes);
        platform::File file(Path(), platform::OpenMode::Read);
        EXPECT_TRUE(file.IsOpen());
        return LocatePackageEnd(file.Get(), end);
    }

    std::string Path() const { return scratch_.System("title.exe"); }

    qvbtest::ScratchFolder scratch_;
    TPackageContents contents_;
    std::string unsigned_;
    const std::string picture_ = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(700, 'j') + "\xFF\xD9";
};

TEST_F(SignedTitleTest, UnsignedTitleEndsAtTheEndOfTheFile) {
    TPackageEnd end;
    ASSERT_TRUE(Locate(unsigned_, end));
    EXPECT_EQ(end.end, unsigned_.size());
    EXPECT_EQ(end.signature, TitleSignature::None);
}

TEST_F(SignedTitleTest, FileThatIsNoProgramEndsAtTheEndOfTheFile) {
    // No PE header at all, or "MZ" pointing at something else: nothing of the headers is used.
    for (std::string image : {std::string(600, 'x'), qvbtest::FakeProgramImage()}) {
        TPackageContents contents = contents_;
        contents.programImage = image;
        std::string bytes;
        ASSERT_TRUE(BuildPackage(contents, bytes));
        TPackageEnd end;
        ASSERT_TRUE(Locate(bytes, end));
        EXPECT_EQ(end.end, bytes.size());
        EXPECT_EQ(end.signature, TitleSignature::None);
    }
}

TEST_F(SignedTitleTest, SignedTitleEndsBeforeThePaddingAndTheTable) {
    const std::size_t padding = (8 - unsigned_.size() % 8) % 8;
    ASSERT_NE(padding, 0u) << "the fixture is meant to need padding; change the picture's size";
    const std::string signedBytes = Sign(unsigned_);
    TPackageEnd end;
    ASSERT_TRUE(Locate(signedBytes, end));
    EXPECT_EQ(end.end, unsigned_.size());
    EXPECT_EQ(end.padding, padding);
    EXPECT_EQ(end.signature, TitleSignature::CoversPackage);
    EXPECT_EQ(end.certificateTableAt, unsigned_.size() + padding);
    EXPECT_EQ(end.certificateTableSize, 1512u);
}

TEST_F(SignedTitleTest, EveryPaddingFromNoneToSevenIsSteppedOver) {
    for (std::size_t extra = 0; extra < 8; ++extra) {
        TPackageContents contents = contents_;
        contents.items[2].payload += std::string(extra, 'k');
        std::string bytes;
        ASSERT_TRUE(BuildPackage(contents, bytes));
        SCOPED_TRACE("unsigned length " + std::to_string(bytes.size()));
        TPackageEnd end;
        ASSERT_TRUE(Locate(Sign(bytes), end));
        EXPECT_EQ(end.end, bytes.size());
        EXPECT_EQ(end.padding, (8 - bytes.size() % 8) % 8);
    }
}

TEST_F(SignedTitleTest, SignedTitleReadsLikeTheUnsignedOne) {
    qvbtest::WriteHostFile(scratch_.Host("title.exe"), Sign(unsigned_, 3000));
    TPackageReader reader;
    ASSERT_TRUE(reader.Open(Path()));
    ASSERT_EQ(reader.Entries().size(), 3u);
    std::string bytes;
    ASSERT_TRUE(reader.ReadItem("C:\\t\\cover.jpg", bytes));
    EXPECT_EQ(bytes, picture_);
    ASSERT_TRUE(reader.ReadItem("C:\\t\\start.dat", bytes));
    EXPECT_EQ(bytes, contents_.items[1].payload);
    EXPECT_EQ(reader.Container()->runtimePath, "C:\\t\\run.exe");
    EXPECT_EQ(reader.Container()->directoryOffset, Get32(unsigned_, unsigned_.size() - 4));
}

TEST_F(SignedTitleTest, SignedTitleUnpacksLikeTheUnsignedOne) {
    qvbtest::WriteHostFile(scratch_.Host("title.exe"), Sign(unsigned_));
    TFileContainer container(false);
    container.workFolder = scratch_.System("work\\");
    ASSERT_TRUE(platform::CreateFolder(scratch_.System("work")));
    ASSERT_TRUE(container.OpenPackage(Path()));
    qvbtest::RunListedPass(container);
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("work\\run.exe")), "the runtime");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("work\\start.dat")), std::string(5000, 's'));
}

TEST_F(SignedTitleTest, TitleSignedTwiceReadsTheSame) {
    // Signing again (with a nested signature) rewrites the one table, which grows.
    const std::string once = Sign(unsigned_, 1500);
    const std::string twice = Sign(unsigned_, 3100);
    for (const std::string& bytes : {once, twice}) {
        qvbtest::WriteHostFile(scratch_.Host("title.exe"), bytes);
        TPackageReader reader;
        ASSERT_TRUE(reader.Open(Path()));
        std::string picture;
        ASSERT_TRUE(reader.ReadItem("C:\\t\\cover.jpg", picture));
        EXPECT_EQ(picture, picture_);
    }
}

TEST_F(SignedTitleTest, TableBeforeThePackageLeavesItEndingAtTheEndOfTheFile) {
    // The launcher was signed first and the package appended after: the package is as ever.
    TPackageContents contents = contents_;
    contents.programImage = Sign(ProgramImage());
    std::string bytes;
    ASSERT_TRUE(BuildPackage(contents, bytes));
    TPackageEnd end;
    ASSERT_TRUE(Locate(bytes, end));
    EXPECT_EQ(end.end, bytes.size());
    EXPECT_EQ(end.signature, TitleSignature::BeforePackage);
    TPackageReader reader;
    ASSERT_TRUE(reader.Open(Path()));
    std::string picture;
    ASSERT_TRUE(reader.ReadItem("C:\\t\\cover.jpg", picture));
    EXPECT_EQ(picture, picture_);
}

struct Lie {
    const char* name;
    std::function<void(std::string&)> apply;
};

TEST_F(SignedTitleTest, LyingSecurityDirectoryIsRefusedByEveryReader) {
    const std::string good = Sign(unsigned_);
    const std::uint32_t tableAt = Get32(good, kSecurityAt);
    const std::uint32_t tableSize = Get32(good, kSecurityAt + 4);
    const Lie lies[] = {
        {"cut by one byte", [](std::string& b) { b.pop_back(); }},
        {"table size beyond the file", [&](std::string& b) { Put32(b, kSecurityAt + 4, tableSize + 8); }},
        {"table offset beyond the file", [&](std::string& b) { Put32(b, kSecurityAt, static_cast<std::uint32_t>(b.size() + 8)); }},
        {"offset and size wrap around 4 GiB", [&](std::string& b) { Put32(b, kSecurityAt + 4, 0xFFFFFFF8u); }},
        {"offset not aligned to 8", [&](std::string& b) {
             Put32(b, kSecurityAt, tableAt + 1);
             Put32(b, kSecurityAt + 4, tableSize - 1);
         }},
        {"size too small for a certificate entry", [&](std::string& b) {
             Put32(b, kSecurityAt, static_cast<std::uint32_t>(b.size() - 4));
             Put32(b, kSecurityAt + 4, 4);
         }},
        {"table inside the headers", [&](std::string& b) {
             Put32(b, kSecurityAt, 0x100);
             Put32(b, kSecurityAt + 4, static_cast<std::uint32_t>(b.size() - 0x100));
         }},
        {"entry longer than the table", [&](std::string& b) { Put32(b, tableAt, tableSize + 1); }},
        {"entry shorter than its header", [&](std::string& b) { Put32(b, tableAt, 7); }},
        {"entry of an unknown revision", [&](std::string& b) { Put16(b, tableAt + 4, 0x0300); }},
        {"table that overlaps the package's directory", [&](std::string& b) {
             // A sound entry that ends before the file's end, so the package would end at the
             // file's end; but it lies behind the directory the trailer points at.
             const std::uint32_t directory = Get32(unsigned_, unsigned_.size() - 4);
             const std::uint32_t inside = (directory / 8) * 8 + 8;
             b = unsigned_;
             Put32(b, kSecurityAt, inside);
             Put32(b, kSecurityAt + 4, 16);
             Put32(b, inside, 16);
             Put16(b, inside + 4, 0x0200);
         }},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        std::string bytes = good;
        lie.apply(bytes);
        TPackageEnd end;
        EXPECT_FALSE(Locate(bytes, end));
        TPackageReader reader;
        EXPECT_FALSE(reader.Open(Path()));
        TFileContainer container(false);
        EXPECT_FALSE(container.OpenPackage(Path()));
    }
}

TEST_F(SignedTitleTest, ItemRunningIntoTheTableIsNotLocated) {
    // The picture's entry claims the bytes up to the file's end, certificate table and all:
    // within the file, but not within the package.
    std::string bytes = Sign(unsigned_);
    const std::size_t entryAt = bytes.rfind("C:\\t\\cover.jpg");
    ASSERT_NE(entryAt, std::string::npos);
    const std::uint32_t offset = Get32(bytes, entryAt + 520);
    Put32(bytes, offset, static_cast<std::uint32_t>(bytes.size() - offset - 4));
    Put32(bytes, entryAt + 524, static_cast<std::uint32_t>(bytes.size() - offset - 4));
    qvbtest::WriteHostFile(scratch_.Host("title.exe"), bytes);
    TPackageReader reader;
    ASSERT_TRUE(reader.Open(Path()));
    std::string picture;
    EXPECT_FALSE(reader.ReadItem("C:\\t\\cover.jpg", picture));
    EXPECT_TRUE(reader.ReadItem("C:\\t\\run.exe", picture));
}

// The checksum of a file whose 16-bit words are known by hand: the words of the headers above
// ("MZ" 0x5A4D, e_lfanew 0x0080, "PE" 0x4550, Machine 0x8664, one section, optional header
// size 0x00F0, magic 0x020B, 16 directories 0x0010) sum to 0x1298D, folded 0x298E; the field
// itself counts as zero whatever it holds; then the file's length is added.
TEST(PeChecksum, IsTheFoldedWordSumPlusTheLength) {
    qvbtest::ScratchFolder scratch;
    std::string bytes = ProgramImage(0x200);
    for (std::size_t i = kHeadersEnd; i < bytes.size(); ++i) bytes[i] = '\0';
    Put32(bytes, kChecksumAt, 0xDEADBEEF);
    struct Case {
        const char* name;
        std::string tail;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"even length", "", 0x298E + 0x200},
        // A last odd byte is a word of its own, its high byte zero.
        {"odd length", std::string("\x05", 1), 0x298E + 0x05 + 0x201},
        // 0xFFFF + 0x298E carries out of 16 bits: 0x1298D folds to 0x298E.
        {"carry folded back", std::string("\xFF\xFF", 2), 0x298E + 0x202},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvbtest::WriteHostFile(scratch.Host("image.exe"), bytes + c.tail);
        platform::File file(scratch.System("image.exe"), platform::OpenMode::ReadWrite);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(ComputePeChecksum(file.Get(), kChecksumAt), static_cast<std::int64_t>(c.expected));
        ASSERT_TRUE(StampPeChecksum(file.Get()));
        file.Reset(platform::kNoFile);
        EXPECT_EQ(Get32(qvbtest::ReadHostFile(scratch.Host("image.exe")), kChecksumAt), c.expected);
    }
}

TEST(PeChecksum, FileThatIsNoProgramGetsNone) {
    qvbtest::ScratchFolder scratch;
    const std::string bytes = qvbtest::FakeProgramImage();
    qvbtest::WriteHostFile(scratch.Host("image.exe"), bytes);
    {
        platform::File file(scratch.System("image.exe"), platform::OpenMode::ReadWrite);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_FALSE(StampPeChecksum(file.Get()));
    }
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("image.exe")), bytes);
}

}  // namespace
