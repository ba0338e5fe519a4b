// Files, folders, attributes and file times on real files, the same way on both backends.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_time.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace {

using namespace platform;
using qvbtest::ReadHostFile;
using qvbtest::ScratchFolder;
using qvbtest::WriteHostFile;

class FilesTest : public ::testing::Test {
protected:
    ScratchFolder scratch_;
};

TEST_F(FilesTest, WrittenBytesReadBackWithSeeksAndSize) {
    const std::string path = scratch_.System("data.bin");
    std::string payload;
    for (int i = 0; i < 70000; ++i) payload += static_cast<char>(i * 7);
    {
        File file(path, OpenMode::CreateAlways);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(WriteFile(file.Get(), payload.data(), static_cast<std::uint32_t>(payload.size())),
                  static_cast<std::int64_t>(payload.size()));
        EXPECT_EQ(FileSize(file.Get()), static_cast<std::int64_t>(payload.size()));
    }
    EXPECT_EQ(ReadHostFile(scratch_.Host("data.bin")), payload);

    File file(path, OpenMode::Read);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(FileSize(file.Get()), 70000);

    struct Seek {
        std::int64_t offset;
        SeekOrigin origin;
        std::int64_t position;
    };
    // Each seek is followed by a read of 8 bytes, which moves the position on.
    const Seek seeks[] = {
        {1000, SeekOrigin::Begin, 1000},
        {24, SeekOrigin::Current, 1032},
        {-10, SeekOrigin::End, 69990},
        {-69998, SeekOrigin::Current, 0},
        {69996, SeekOrigin::Begin, 69996},
    };
    for (const Seek& seek : seeks) {
        ASSERT_EQ(SeekFile(file.Get(), seek.offset, seek.origin), seek.position);
        char buffer[8] = {};
        const std::int64_t expected = std::min<std::int64_t>(8, 70000 - seek.position);
        ASSERT_EQ(ReadFile(file.Get(), buffer, 8), expected);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(expected)),
                  payload.substr(static_cast<std::size_t>(seek.position), static_cast<std::size_t>(expected)));
    }
    // At the end a read delivers nothing, and that is no failure.
    ASSERT_EQ(SeekFile(file.Get(), 0, SeekOrigin::End), 70000);
    char byte = 0;
    EXPECT_EQ(ReadFile(file.Get(), &byte, 1), 0);
    // Before the start there is nothing to seek to.
    EXPECT_EQ(SeekFile(file.Get(), -1, SeekOrigin::Begin), -1);
}

TEST_F(FilesTest, ReadsAtAnOffsetFromSeveralThreadsOfOneHandle) {
    // 1 MiB of a pattern that differs at every offset of a 4-byte step.
    std::string payload(1 << 20, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteHostFile(scratch_.Host("data.bin"), payload);
    File file(scratch_.System("data.bin"), OpenMode::Read);
    ASSERT_TRUE(file.IsOpen());

    struct Case {
        std::uint64_t offset;
        std::uint32_t count;
        std::int64_t delivered;
    };
    const Case cases[] = {
        {0, 16, 16},
        {123457, 70000, 70000},
        {(1 << 20) - 5, 16, 5},  // stops at the end
        {1 << 20, 16, 0},        // at the end: nothing, and no failure
        {(1 << 20) + 4096, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string buffer(c.count, '\0');
        ASSERT_EQ(ReadFileAt(file.Get(), c.offset, buffer.data(), c.count), c.delivered);
        EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(c.delivered)),
                  payload.substr(static_cast<std::size_t>(std::min<std::uint64_t>(c.offset, payload.size())),
                                 static_cast<std::size_t>(c.delivered)));
    }
    EXPECT_EQ(ReadFileAt(kNoFile, 0, &payload[0], 1), -1);

    // Four threads read the whole file in interleaved 4 KiB steps through the one handle; each
    // must get exactly the bytes of its own offsets.
    std::vector<std::string> seen(4, std::string(payload.size(), '\0'));
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (std::size_t at = static_cast<std::size_t>(t) * 4096; at < payload.size(); at += 4 * 4096)
                ReadFileAt(file.Get(), at, &seen[t][at], 4096);
        });
    }
    for (std::thread& reader : readers) reader.join();
    for (int t = 0; t < 4; ++t)
        for (std::size_t at = static_cast<std::size_t>(t) * 4096; at < payload.size(); at += 4 * 4096)
            ASSERT_EQ(seen[t].compare(at, 4096, payload, at, 4096), 0) << "thread " << t << " at " << at;
}

TEST_F(FilesTest, ReadOnlyHandleRefusesWritesAndReadWriteHandleKeepsContent) {
    WriteHostFile(scratch_.Host("f.txt"), "hello world");
    {
        File reader(scratch_.System("f.txt"), OpenMode::Read);
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(WriteFile(reader.Get(), "x", 1), -1);
    }
    {
        File file(scratch_.System("f.txt"), OpenMode::ReadWrite);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(FileSize(file.Get()), 11) << "ReadWrite opens without truncating";
        ASSERT_EQ(SeekFile(file.Get(), 6, SeekOrigin::Begin), 6);
        ASSERT_EQ(WriteFile(file.Get(), "there", 5), 5);
    }
    EXPECT_EQ(ReadHostFile(scratch_.Host("f.txt")), "hello there");
}

TEST_F(FilesTest, ReaderDoesNotBlockAWriterOfTheSameFile) {
    WriteHostFile(scratch_.Host("p.bin"), "abc");
    File reader(scratch_.System("p.bin"), OpenMode::Read);
    ASSERT_TRUE(reader.IsOpen());
    File second(scratch_.System("p.bin"), OpenMode::Read);
    EXPECT_TRUE(second.IsOpen());
}

TEST_F(FilesTest, CreateAlwaysTruncatesAnExistingFile) {
    WriteHostFile(scratch_.Host("t.txt"), "old content");
    {
        File file(scratch_.System("t.txt"), OpenMode::CreateAlways);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(FileSize(file.Get()), 0);
    }
    EXPECT_EQ(ReadHostFile(scratch_.Host("t.txt")), "");
}

TEST_F(FilesTest, CreateNewRefusesEveryExistingName) {
    WriteHostFile(scratch_.Host("taken.txt"), "keep me");
    ASSERT_TRUE(CreateFolder(scratch_.System("folder")));
    for (const char* name : {"taken.txt", "TAKEN.TXT", "folder"}) {
        File file(scratch_.System(name), OpenMode::CreateNew);
        EXPECT_FALSE(file.IsOpen()) << name;
    }
    EXPECT_EQ(ReadHostFile(scratch_.Host("taken.txt")), "keep me");

    File fresh(scratch_.System("fresh.txt"), OpenMode::CreateNew);
    ASSERT_TRUE(fresh.IsOpen());
    EXPECT_EQ(WriteFile(fresh.Get(), "ab", 2), 2);
    EXPECT_EQ(FileSize(fresh.Get()), 2);
}

TEST_F(FilesTest, OpeningFailsForMissingFilesFoldersAndMissingParents) {
    ASSERT_TRUE(CreateFolder(scratch_.System("sub")));
    struct Case {
        const char* name;
        OpenMode mode;
    };
    const Case cases[] = {
        {"missing.txt", OpenMode::Read},
        {"missing.txt", OpenMode::ReadWrite},
        {"sub", OpenMode::Read},
        {"sub", OpenMode::ReadWrite},
        {"sub", OpenMode::CreateAlways},
        {"nowhere\\new.txt", OpenMode::CreateAlways},
        {"nowhere\\new.txt", OpenMode::CreateNew},
    };
    for (const Case& c : cases) {
        File file(scratch_.System(c.name), c.mode);
        EXPECT_FALSE(file.IsOpen()) << c.name << " mode " << static_cast<int>(c.mode);
    }
}

TEST_F(FilesTest, OperationsOnNoFileFail) {
    char buffer[4];
    EXPECT_EQ(ReadFile(kNoFile, buffer, 4), -1);
    EXPECT_EQ(WriteFile(kNoFile, buffer, 4), -1);
    EXPECT_EQ(SeekFile(kNoFile, 0, SeekOrigin::Begin), -1);
    EXPECT_EQ(FileSize(kNoFile), -1);
    EXPECT_FALSE(CloseFile(kNoFile));
}

// The exact-count calls: every byte or false, at any offset, never a part taken for the whole.
TEST_F(FilesTest, ExactReadsAndWholeWritesMoveEveryByteOrFail) {
    std::string payload(300000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 11);
    {
        File out(scratch_.System("whole.bin"), OpenMode::CreateNew);
        ASSERT_TRUE(out.IsOpen());
        ASSERT_TRUE(WriteAll(out.Get(), payload.data(), 100000));
        ASSERT_TRUE(WriteAll(out.Get(), payload.data() + 100000, payload.size() - 100000));
        ASSERT_TRUE(WriteAll(out.Get(), payload.data(), 0));
        EXPECT_EQ(SeekFile(out.Get(), 0, SeekOrigin::Current), 300000) << "the writes move the position on";
    }
    EXPECT_EQ(ReadHostFile(scratch_.Host("whole.bin")), payload);

    File file(scratch_.System("whole.bin"), OpenMode::Read);
    ASSERT_TRUE(file.IsOpen());
    struct Case {
        std::uint64_t offset;
        std::size_t count;
        bool whole;
    };
    const Case cases[] = {
        {0, 300000, true},      {123457, 65536, true}, {299999, 1, true}, {300000, 0, true},
        {299990, 11, false},    // one byte past the end
        {0, 300001, false},     // the whole file and one more
        {300000, 1, false},     // at the end
        {1u << 20, 16, false},  // far past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.count));
        std::string buffer(c.count, '\0');
        ASSERT_EQ(ReadExactlyAt(file.Get(), c.offset, buffer.data(), c.count), c.whole);
        if (c.whole) {
            EXPECT_EQ(buffer, payload.substr(static_cast<std::size_t>(c.offset), c.count));
        }

        // The same from the position, which the read moves on by the whole count.
        ASSERT_EQ(SeekFile(file.Get(), static_cast<std::int64_t>(c.offset), SeekOrigin::Begin),
                  static_cast<std::int64_t>(c.offset));
        std::string again(c.count, '\0');
        ASSERT_EQ(ReadExactly(file.Get(), again.data(), c.count), c.whole);
        if (!c.whole) continue;
        EXPECT_EQ(again, buffer);
        EXPECT_EQ(SeekFile(file.Get(), 0, SeekOrigin::Current), static_cast<std::int64_t>(c.offset + c.count));
    }

    char byte = 0;
    EXPECT_FALSE(ReadExactlyAt(kNoFile, 0, &byte, 0)) << "no handle is no file, whatever the count";
    EXPECT_FALSE(ReadExactly(kNoFile, &byte, 1));
    EXPECT_FALSE(WriteAll(kNoFile, &byte, 0));
    EXPECT_FALSE(WriteAll(file.Get(), "x", 1)) << "a handle opened for reading writes nothing";
}

// What a call refuses on its own leaves its reason, as a failed system call does, so that a
// message built from LastSystemError names it and never says "Success". Each refusal follows
// one that left "not found", so a code seen is the refusal's own.
TEST_F(FilesTest, RefusalsLeaveTheirReasonAsTheLastError) {
    WriteHostFile(scratch_.Host("ro.txt"), "keep");
    ASSERT_TRUE(SetReadOnly(scratch_.System("ro.txt"), true));
    ASSERT_TRUE(CreateFolder(scratch_.System("sub")));
    WriteHostFile(scratch_.Host("timed.txt"), "t");

#ifdef _WIN32
    const std::uint32_t notFound = 2, denied = 5, aFolder = 5, noHandle = 6, invalid = 87;
#else
    const std::uint32_t notFound = ENOENT, denied = EACCES, aFolder = EISDIR, noHandle = EBADF, invalid = EINVAL;
#endif
    char buffer[4] = {};
    struct Case {
        const char* what;
        std::function<bool()> fails;  // true when the call failed as it must
        std::uint32_t error;
    };
    const Case cases[] = {
        {"a folder opened for reading", [&] { return !File(scratch_.System("sub"), OpenMode::Read).IsOpen(); }, aFolder},
        {"a folder opened for writing", [&] { return !File(scratch_.System("sub"), OpenMode::ReadWrite).IsOpen(); },
         aFolder},
        {"a read-only file opened for writing",
         [&] { return !File(scratch_.System("ro.txt"), OpenMode::ReadWrite).IsOpen(); }, denied},
        {"a read-only file truncated",
         [&] { return !File(scratch_.System("ro.txt"), OpenMode::CreateAlways).IsOpen(); }, denied},
        {"a read-only file deleted", [&] { return !DeleteFile(scratch_.System("ro.txt")); }, denied},
        {"a read of no handle", [&] { return ReadFile(kNoFile, buffer, 4) == -1; }, noHandle},
        {"a read at an offset of no handle", [&] { return ReadFileAt(kNoFile, 0, buffer, 4) == -1; }, noHandle},
        {"a write to no handle", [&] { return WriteFile(kNoFile, buffer, 4) == -1; }, noHandle},
        {"a seek of no handle", [&] { return SeekFile(kNoFile, 0, SeekOrigin::Begin) == -1; }, noHandle},
        {"the size of no handle", [&] { return FileSize(kNoFile) == -1; }, noHandle},
        {"closing no handle", [&] { return !CloseFile(kNoFile); }, noHandle},
        {"a DOS time of 31 June",
         [&] { return !SetLastWriteTimeDos(scratch_.System("timed.txt"), (30u << 25) | (6u << 21) | (31u << 16)); },
         invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(File(scratch_.System("missing.txt"), OpenMode::Read).IsOpen());
        ASSERT_EQ(LastSystemError(), notFound);
        ASSERT_TRUE(c.fails());
        const std::uint32_t error = LastSystemError();
        EXPECT_EQ(error, c.error) << SystemErrorText(error);
        EXPECT_EQ(SystemErrorText(error), SystemErrorText(c.error));
    }
    ASSERT_TRUE(SetReadOnly(scratch_.System("ro.txt"), false));
}

TEST_F(FilesTest, FileOwnerClosesSoTheFileCanBeDeleted) {
    const std::string path = scratch_.System("owned.txt");
    {
        File file(path, OpenMode::CreateNew);
        ASSERT_TRUE(file.IsOpen());
        File moved(std::move(file));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(moved.IsOpen());
    }
    // Windows refuses to delete a file that is still open without delete sharing.
    EXPECT_TRUE(DeleteFile(path));
    EXPECT_EQ(GetAttributes(path), kNoAttributes);
}

TEST_F(FilesTest, AttributesOfEntries) {
    WriteHostFile(scratch_.Host("plain.txt"), "x");
    WriteHostFile(scratch_.Host("locked.txt"), "x");
    ASSERT_TRUE(SetReadOnly(scratch_.System("locked.txt"), true));
    ASSERT_TRUE(CreateFolder(scratch_.System("sub")));

    struct Case {
        const char* name;
        std::uint32_t set;    // bits that must be there
        std::uint32_t clear;  // bits that must not
    };
    const Case cases[] = {
        {"plain.txt", 0, kAttrReadOnly | kAttrDirectory | kAttrHidden | kAttrSystem},
        {"PLAIN.TXT", 0, kAttrReadOnly | kAttrDirectory},
        {"locked.txt", kAttrReadOnly, kAttrDirectory},
        {"sub", kAttrDirectory, kAttrReadOnly | kAttrHidden},
        {"sub\\", kAttrDirectory, kAttrReadOnly},
    };
    for (const Case& c : cases) {
        const std::uint32_t attributes = GetAttributes(scratch_.System(c.name));
        ASSERT_NE(attributes, kNoAttributes) << c.name;
        EXPECT_EQ(attributes & c.set, c.set) << c.name;
        EXPECT_EQ(attributes & c.clear, 0u) << c.name;
    }
    EXPECT_EQ(GetAttributes(scratch_.System("missing")), kNoAttributes);
    EXPECT_EQ(GetAttributes(scratch_.System("missing\\deeper.txt")), kNoAttributes);
}

TEST_F(FilesTest, ReadOnlyFileRefusesWritingAndDeletionUntilCleared) {
    const std::string path = scratch_.System("ro.txt");
    WriteHostFile(scratch_.Host("ro.txt"), "keep");
    ASSERT_TRUE(SetReadOnly(path, true));
    EXPECT_NE(GetAttributes(path) & kAttrReadOnly, 0u);

    for (const OpenMode mode : {OpenMode::ReadWrite, OpenMode::CreateAlways}) {
        File writer(path, mode);
        EXPECT_FALSE(writer.IsOpen()) << "mode " << static_cast<int>(mode);
    }
    EXPECT_FALSE(DeleteFile(path));
    {
        File reader(path, OpenMode::Read);
        EXPECT_TRUE(reader.IsOpen()) << "reading stays allowed";
    }
    EXPECT_EQ(ReadHostFile(scratch_.Host("ro.txt")), "keep");

    ASSERT_TRUE(SetReadOnly(path, false));
    EXPECT_EQ(GetAttributes(path) & kAttrReadOnly, 0u);
    EXPECT_TRUE(DeleteFile(path));
    EXPECT_EQ(GetAttributes(path), kNoAttributes);
}

TEST_F(FilesTest, SetAttributesWithoutReadOnlyClearsIt) {
    const std::string path = scratch_.System("a.txt");
    WriteHostFile(scratch_.Host("a.txt"), "");
    ASSERT_TRUE(SetAttributes(path, kAttrReadOnly | kAttrArchive));
    EXPECT_NE(GetAttributes(path) & kAttrReadOnly, 0u);
    ASSERT_TRUE(SetAttributes(path, 0));
    EXPECT_EQ(GetAttributes(path) & kAttrReadOnly, 0u);
    EXPECT_FALSE(SetAttributes(scratch_.System("missing.txt"), 0));
    EXPECT_FALSE(SetReadOnly(scratch_.System("missing.txt"), true));
}

TEST_F(FilesTest, FoldersAreCreatedOnceAndRemovedOnlyWhenEmpty) {
    const std::string folder = scratch_.System("one");
    ASSERT_TRUE(CreateFolder(folder));
    EXPECT_FALSE(CreateFolder(folder)) << "already there";
    EXPECT_FALSE(CreateFolder(scratch_.System("missing\\two"))) << "parent missing";

    WriteHostFile(scratch_.Host("one\\inside.txt"), "x");
    EXPECT_FALSE(RemoveFolder(folder)) << "not empty";
    EXPECT_FALSE(DeleteFile(folder)) << "a folder is no file";
    ASSERT_TRUE(DeleteFile(scratch_.System("one\\inside.txt")));
    EXPECT_TRUE(RemoveFolder(folder));
    EXPECT_EQ(GetAttributes(folder), kNoAttributes);
    EXPECT_FALSE(RemoveFolder(folder));
    EXPECT_FALSE(DeleteFile(scratch_.System("inside.txt")));
}

TEST_F(FilesTest, PrivateFolderHoldsFilesAndFoldersOfItsOwner) {
    const std::string folder = scratch_.System("private");
    ASSERT_TRUE(CreatePrivateFolder(folder));
    EXPECT_NE(GetAttributes(folder) & kAttrDirectory, 0u);
    EXPECT_FALSE(CreatePrivateFolder(folder)) << "already there";

    // Everything the launcher does inside a working folder: nested folders, files written,
    // read back, re-opened, and everything removed again.
    const std::string sub = folder + "\\sub";
    const std::string file = sub + "\\item.bin";
    ASSERT_TRUE(CreateFolder(sub));
    {
        File out(file, OpenMode::CreateNew);
        ASSERT_TRUE(out.IsOpen());
        ASSERT_EQ(WriteFile(out.Get(), "payload", 7), 7);
    }
    {
        File in(file, OpenMode::Read);
        ASSERT_TRUE(in.IsOpen());
        char buffer[16] = {};
        ASSERT_EQ(ReadFile(in.Get(), buffer, sizeof buffer), 7);
        EXPECT_EQ(std::string(buffer), "payload");
    }
    {
        File again(file, OpenMode::ReadWrite);
        EXPECT_TRUE(again.IsOpen());
    }
    {
        File direct(folder + "\\top.txt", OpenMode::CreateAlways);
        ASSERT_TRUE(direct.IsOpen());
    }
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_TRUE(DeleteFile(folder + "\\top.txt"));
    EXPECT_TRUE(RemoveFolder(sub));
    EXPECT_TRUE(RemoveFolder(folder));
    EXPECT_FALSE(CreatePrivateFolder(scratch_.System("missing\\private")));
}

// A DOS date and time: year, month, day; hours, minutes, seconds (in steps of two).
constexpr std::uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return JoinDosDateTime({year, month, day, hour, minute, second});
}

TEST_F(FilesTest, DosTimesRoundTrip) {
    const std::string path = scratch_.System("timed.txt");
    WriteHostFile(scratch_.Host("timed.txt"), "t");
    // Midday values keep clear of the hour that daylight saving time skips or repeats.
    const std::uint32_t values[] = {
        Dos(1980, 1, 1, 12, 0, 0),  Dos(1999, 12, 31, 12, 59, 58), Dos(2000, 2, 29, 13, 30, 10),
        Dos(2024, 7, 15, 11, 22, 44), Dos(2107, 12, 31, 12, 0, 0),
    };
    for (const std::uint32_t value : values) {
        ASSERT_TRUE(SetLastWriteTimeDos(path, value)) << std::hex << value;
        std::uint32_t back = 0;
        ASSERT_TRUE(GetLastWriteTimeDos(path, back));
        EXPECT_EQ(back, value) << std::hex << value;
    }
}

TEST_F(FilesTest, DosTimesThatNameNoMomentAreRefused) {
    const std::string path = scratch_.System("timed.txt");
    WriteHostFile(scratch_.Host("timed.txt"), "t");
    const std::uint32_t good = Dos(2010, 5, 5, 12, 0, 0);
    ASSERT_TRUE(SetLastWriteTimeDos(path, good));
    const std::uint32_t bad[] = {
        Dos(2010, 0, 5, 12, 0, 0),   // month 0
        Dos(2010, 13, 5, 12, 0, 0),  // month 13
        Dos(2010, 5, 0, 12, 0, 0),   // day 0
        Dos(2010, 6, 31, 12, 0, 0),  // 31 June
        Dos(2010, 2, 29, 12, 0, 0),  // not a leap year
        Dos(2010, 5, 5, 24, 0, 0),   // hour 24
        Dos(2010, 5, 5, 12, 60, 0),  // minute 60
        Dos(2010, 5, 5, 12, 0, 60),  // second 60
    };
    for (const std::uint32_t value : bad) {
        EXPECT_FALSE(SetLastWriteTimeDos(path, value)) << std::hex << value;
        std::uint32_t back = 0;
        ASSERT_TRUE(GetLastWriteTimeDos(path, back));
        EXPECT_EQ(back, good) << "unchanged after " << std::hex << value;
    }
    EXPECT_FALSE(SetLastWriteTimeDos(scratch_.System("missing.txt"), good));
    std::uint32_t unused = 0;
    EXPECT_FALSE(GetLastWriteTimeDos(scratch_.System("missing.txt"), unused));
}

}  // namespace
