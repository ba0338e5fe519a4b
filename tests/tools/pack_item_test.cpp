// PackItem: the one-member archive behind every compressed item, checked byte by byte.

#include "package/pack_item.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "scoped_environment.h"
#include "scratch_folder.h"
#include "zip_layout.h"

namespace {

using qvbtest::ParseZip;
using qvbtest::ScratchFolder;

constexpr std::uint32_t kSomeTime = (44u << 25) | (5u << 21) | (1u << 16) | (12u << 11) | (30u << 5) | 7u;  // 2024-05-01 12:30:14

std::string Patterned(std::size_t size) {
    std::string text(size, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        text[i] = static_cast<char>(i % 7 == 0 ? (state >> 16) : 'a' + i % 13);
    }
    return text;
}

class PackItemTest : public ::testing::Test {
protected:
    void SetUp() override { environment_.SetTempFolder(temp_.Host().string()); }

    // Files in the temporary folder, which is where PackItem puts its archives.
    int TempFileCount() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp_.Host())) count += entry.is_regular_file();
        return count;
    }

    ScratchFolder inputs_;
    ScratchFolder temp_;
    qvbtest::ScopedEnvironment environment_;
};

struct ContentCase {
    const char* name;
    std::string bytes;
};

TEST_F(PackItemTest, ArchiveHasTheFixedShapeForEveryKindOfContent) {
    const ContentCase cases[] = {
        {"empty.bin", ""},
        {"short.txt", "runtime settings\r\n"},
        {"repetitive.dat", std::string(300000, 'x')},
        {"mixed.dll", Patterned(70001)},  // more than one of the writer's copy blocks
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = inputs_.System(c.name);
        qvbtest::WriteHostFile(inputs_.Host(c.name), c.bytes);
        ASSERT_TRUE(platform::SetLastWriteTimeDos(source, kSomeTime));

        std::string archivePath;
        std::uint32_t fileTime = 0;
        std::uint64_t reported = 0;
        ASSERT_TRUE(PackItem(source, archivePath, fileTime, [&](std::uint64_t bytes) { reported += bytes; }));
        EXPECT_EQ(fileTime, kSomeTime);
        EXPECT_EQ(reported, c.bytes.size());

        const std::filesystem::path archiveHost(platform::ToHostPath(archivePath));
        EXPECT_EQ(archiveHost.parent_path(), temp_.Host());
        EXPECT_EQ(archiveHost.filename().string().rfind("qvb", 0), 0u) << archivePath;

        const std::string archive = qvbtest::ReadHostFile(archiveHost);
        const qvbtest::ZipLayout z = ParseZip(archive);
        ASSERT_TRUE(z.parsed);
        // The end record is the last 22 bytes: one member, no comment.
        EXPECT_EQ(z.endSignature, 0x06054b50u);
        EXPECT_EQ(z.entriesOnDisk, 1u);
        EXPECT_EQ(z.entriesTotal, 1u);
        EXPECT_EQ(z.commentLength, 0u);
        EXPECT_EQ(z.centralDirectoryOffset + z.centralDirectorySize, archive.size() - 22);
        EXPECT_EQ(z.centralDirectorySize, 46 + source.size());

        EXPECT_EQ(z.localSignature, 0x04034b50u);
        EXPECT_EQ(z.centralSignature, 0x02014b50u);
        EXPECT_EQ(z.localHeaderOffset, 0u);
        EXPECT_EQ(z.versionMadeBy, 0u);
        for (unsigned version : {z.localVersionNeeded, z.centralVersionNeeded}) EXPECT_EQ(version, 20u);
        for (unsigned flags : {z.localFlags, z.centralFlags}) EXPECT_EQ(flags, 0x0002u);
        for (unsigned method : {z.localMethod, z.centralMethod}) EXPECT_EQ(method, 8u);
        for (std::uint32_t time : {z.localDosTime, z.centralDosTime}) EXPECT_EQ(time, fileTime);
        // The member is named by the source path itself: drive, colon, backslashes.
        EXPECT_EQ(z.localName, source);
        EXPECT_EQ(z.centralName, source);
        EXPECT_EQ(z.localExtraLength, 0u);
        EXPECT_EQ(z.centralExtraLength, 0u);
        EXPECT_EQ(z.centralCommentLength, 0u);
        // The data ends where the central directory begins: no data descriptor.
        EXPECT_EQ(30 + source.size() + z.localCompressed, z.centralDirectoryOffset);

        EXPECT_EQ(z.localSize, c.bytes.size());
        EXPECT_EQ(z.centralSize, c.bytes.size());
        EXPECT_EQ(z.localCompressed, z.centralCompressed);
        EXPECT_EQ(z.localCrc, z.centralCrc);
        ASSERT_TRUE(z.dataInflated);
        EXPECT_EQ(z.data, c.bytes);
        EXPECT_EQ(z.dataCrc, z.centralCrc);
        if (c.bytes.size() > 1000) {
            EXPECT_LT(archive.size(), c.bytes.size());
        }

        EXPECT_TRUE(platform::DeleteFile(archivePath));
    }
}

TEST_F(PackItemTest, StatedNameAndTimeReplaceTheFilesOwn) {
    const std::string source = inputs_.System("player.exe");
    qvbtest::WriteHostFile(inputs_.Host("player.exe"), "MZ runtime");
    ASSERT_TRUE(platform::SetLastWriteTimeDos(source, kSomeTime));
    const std::uint32_t stated = (30u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

    std::string archivePath;
    ASSERT_TRUE(PackItemAs(source, "C:\\Title\\player.exe", stated, archivePath));
    const qvbtest::ZipLayout z = ParseZip(qvbtest::ReadHostFile(platform::ToHostPath(archivePath)));
    ASSERT_TRUE(z.parsed);
    EXPECT_EQ(z.localName, "C:\\Title\\player.exe");
    EXPECT_EQ(z.centralName, "C:\\Title\\player.exe");
    EXPECT_EQ(z.localDosTime, stated);
    EXPECT_EQ(z.centralDosTime, stated);
    EXPECT_EQ(z.data, "MZ runtime");
    platform::DeleteFile(archivePath);
}

TEST_F(PackItemTest, MissingSourceFailsAndLeavesNoArchive) {
    std::string archivePath = "untouched";
    std::uint32_t fileTime = 77;
    EXPECT_FALSE(PackItem(inputs_.System("absent.dll"), archivePath, fileTime));
    EXPECT_EQ(fileTime, 77u);
    EXPECT_FALSE(PackItemAs(inputs_.System("absent.dll"), "C:\\absent.dll", kSomeTime, archivePath));
    EXPECT_EQ(TempFileCount(), 0);
}

TEST_F(PackItemTest, SameInputGivesTheSameArchive) {
    const std::string source = inputs_.System("content.dat");
    qvbtest::WriteHostFile(inputs_.Host("content.dat"), Patterned(50000));
    ASSERT_TRUE(platform::SetLastWriteTimeDos(source, kSomeTime));
    std::string first, second;
    std::uint32_t time = 0;
    ASSERT_TRUE(PackItem(source, first, time));
    ASSERT_TRUE(PackItem(source, second, time));
    EXPECT_NE(first, second);  // two fresh temporary files
    EXPECT_EQ(qvbtest::ReadHostFile(platform::ToHostPath(first)), qvbtest::ReadHostFile(platform::ToHostPath(second)));
    platform::DeleteFile(first);
    platform::DeleteFile(second);
}

}  // namespace

namespace {

// The archive made in memory is the file PackItemAs writes, byte for byte, and leaves no
// temporary file behind.
TEST_F(PackItemTest, InMemoryArchiveIsTheFileArchive) {
    const ContentCase cases[] = {
        {"empty.bin", ""},
        {"short.txt", "runtime settings\r\n"},
        {"repetitive.dat", std::string(300000, 'x')},
        {"mixed.dll", Patterned(70001)},
        {"large.dat", Patterned(3 * 1024 * 1024 + 17)},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = inputs_.System(c.name);
        qvbtest::WriteHostFile(inputs_.Host(c.name), c.bytes);
        std::string archivePath;
        ASSERT_TRUE(PackItemAs(source, std::string("C:\\Title\\") + c.name, kSomeTime, archivePath));
        const std::string onDisk = qvbtest::ReadHostFile(platform::ToHostPath(archivePath));
        platform::DeleteFile(archivePath);

        std::vector<unsigned char> archive = {1, 2, 3};  // replaced, not appended to
        std::uint64_t reported = 0;
        ASSERT_TRUE(PackItemInMemory(source, std::string("C:\\Title\\") + c.name, kSomeTime, archive,
                                     [&](std::uint64_t bytes) { reported += bytes; }));
        EXPECT_EQ(reported, c.bytes.size());
        EXPECT_EQ(std::string(archive.begin(), archive.end()), onDisk);
        EXPECT_EQ(TempFileCount(), 0);
    }
    std::vector<unsigned char> archive;
    EXPECT_FALSE(PackItemInMemory(inputs_.System("absent.dll"), "C:\\absent.dll", kSomeTime, archive));
    EXPECT_TRUE(archive.empty());
}

}  // namespace
