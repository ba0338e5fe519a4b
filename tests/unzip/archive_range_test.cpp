// Unpacking an archive where it lies inside a larger file, as the launcher reads its items:
// the archives made at build time, wrapped in bytes that are no part of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "unzip/archive_range.h"
#include "unzip/zip_unpacker.h"
#include "unzip_test_support.h"

namespace fs = std::filesystem;
using unziptest::Archive;
using unziptest::FilesBelow;
using unziptest::RecordingHook;

namespace {

const std::uint32_t kFixedDos = unziptest::DosValue(2020, 2, 29, 23, 58, 58);

// Bytes in front of and behind an archive. The tail is an end-of-central-directory record of
// its own that points at nothing: minizip must never see past the range's end, or it would
// take this record for the archive's.
const std::string kHead = std::string("MZ") + std::string(1021, '\x90');
const std::string kTail = std::string("PK\x05\x06", 4) + std::string(18, '\0') + std::string(300, '\x55');

// A file holding kHead, the archive and kTail, open for reading, and the archive's range in it.
class WrappedArchive {
public:
    WrappedArchive(const qvbtest::ScratchFolder& scratch, const std::string& archive, const std::string& fileName = "wrapped.bin") {
        const std::string bytes = qvbtest::ReadHostFile(Archive(archive));
        qvbtest::WriteHostFile(scratch.Host(fileName), kHead + bytes + kTail);
        file_.Reset(platform::OpenFile(scratch.System(fileName), platform::OpenMode::Read));
        range_ = TArchiveRange{file_.Get(), kHead.size(), bytes.size()};
    }
    const TArchiveRange& Range() const { return range_; }

private:
    platform::File file_;
    TArchiveRange range_;
};

// Stops at a given block, or never, and remembers what it was told.
class CountingWatcher : public TUnpackWatcher {
public:
    explicit CountingWatcher(int stopAtBlock = 0) : stopAt_(stopAtBlock) {}
    bool BlockWritten(const char* outputPath, std::uint32_t totalSize, std::uint32_t bytes) override {
        blocks.push_back(bytes);
        lastPath = outputPath;
        total = totalSize;
        return stopAt_ == 0 || static_cast<int>(blocks.size()) < stopAt_;
    }
    std::vector<std::uint32_t> blocks;
    std::string lastPath;
    std::uint32_t total = 0;

private:
    int stopAt_;
};

class ArchiveRange : public ::testing::Test {
protected:
    ArchiveRange() {
        fs::create_directory(scratch_.Host("target"));
        target_ = scratch_.System("target");
    }
    std::map<std::string, std::string> Written() const { return FilesBelow(scratch_.Host("target")); }
    static std::string Member(const std::string& archive, const std::string& bareName) {
        return qvbtest::ReadHostFile(Archive(archive.substr(0, archive.size() - 4) + ".data") / bareName);
    }

    qvbtest::ScratchFolder scratch_;
    std::string target_;
};

TEST_F(ArchiveRange, UnpacksInPlaceWhatTheArchiveFileHolds) {
    struct Case {
        const char* archive;
        bool keepStoredPaths;
        int result;
        std::vector<const char*> written;  // bare names whose bytes are the member's whole data
    };
    const std::vector<Case> cases = {
        {"several.zip", false, 0, {"first.txt", "big.bin", "stored.txt"}},
        // second.bin is written to its end, fails its CRC and is deleted again.
        {"bad_crc.zip", false, UNZ_CRCERROR, {"first.txt"}},
        {"bzip2_method.zip", false, EXTRACT_UNSUPPORTED_METHOD, {"first.txt"}},
        {"miscounted.zip", false, UNZ_BADZIPFILE, {}},
        {"empty.zip", false, EXTRACT_FAILED, {}},
        {"all_folders.zip", true, 0, {}},
        {"unsafe_00.zip", true, EXTRACT_FAILED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(scratch_.Host("target"));
        fs::create_directory(scratch_.Host("target"));
        WrappedArchive wrapped(scratch_, c.archive);
        RecordingHook hook;
        EXPECT_EQ(ExtractZipRange(wrapped.Range(), target_.c_str(), c.keepStoredPaths, true, nullptr), c.result);
        std::map<std::string, std::string> expected;
        for (const char* name : c.written) expected[name] = Member(c.archive, name);
        EXPECT_EQ(Written(), expected);
        for (const char* name : c.written) EXPECT_EQ(unziptest::LastWriteDos(target_ + "\\" + name), kFixedDos) << name;
        if (c.result != EXTRACT_FAILED || !hook.Calls().empty()) {
            ASSERT_FALSE(hook.Calls().empty());
            EXPECT_EQ(hook.Calls().back().total, -2);
        }
    }
}

TEST_F(ArchiveRange, ARangeThatMissesTheArchivesEdgesOpensNothing) {
    WrappedArchive wrapped(scratch_, "several.zip");
    const TArchiveRange exact = wrapped.Range();
    const std::vector<TArchiveRange> wrong = {
        {exact.file, exact.offset, exact.length - 22},  // the end record left out
        {exact.file, exact.offset + 1, exact.length - 1},  // the offsets inside are off by one
        {exact.file, exact.offset, 0},
        {platform::kNoFile, exact.offset, exact.length},
    };
    for (const TArchiveRange& range : wrong) {
        SCOPED_TRACE(std::to_string(range.offset) + "+" + std::to_string(range.length));
        EXPECT_EQ(ExtractZipRange(range, target_.c_str(), false, true, nullptr), EXTRACT_FAILED);
        EXPECT_TRUE(Written().empty());
    }
    EXPECT_EQ(ExtractZipRange(exact, nullptr, false, true, nullptr), EXTRACT_FAILED);
    EXPECT_TRUE(Written().empty());
}

TEST_F(ArchiveRange, CopiesInSteps256KiBLongAndTellsTheHookOfEach) {
    // One member of 20 MiB of zeros: 80 steps of 262144 bytes.
    WrappedArchive wrapped(scratch_, "short_write.zip");
    RecordingHook hook;
    ASSERT_EQ(ExtractZipRange(wrapped.Range(), target_.c_str(), false, true, nullptr), 0);
    EXPECT_EQ(fs::file_size(scratch_.Host("target/zeros.bin")), 20u * 1024 * 1024);
    const auto data = hook.DataCalls();
    ASSERT_EQ(data.size(), 80u);
    for (const auto& call : data) {
        EXPECT_EQ(call.count, 262144);
        EXPECT_EQ(call.total, 20 * 1024 * 1024);
        EXPECT_EQ(call.name, target_ + "\\zeros.bin");
    }
    EXPECT_EQ(hook.Calls().front().total, -1);
    EXPECT_EQ(hook.Calls().back().total, -2);
}

TEST_F(ArchiveRange, TheEscapeKeyCancelsAfterTheFirstStep) {
    WrappedArchive wrapped(scratch_, "short_write.zip");
    unziptest::EscapeHeldDown escape;
    EXPECT_EQ(ExtractZipRange(wrapped.Range(), target_.c_str(), false, true, nullptr), EXTRACT_CANCELLED);
    // The first step was written, and went with the cancelled entry.
    EXPECT_FALSE(fs::exists(scratch_.Host("target/zeros.bin")));
}

TEST_F(ArchiveRange, AWatcherAloneDecidesAndTheHookAndTheKeyAreLeftAlone) {
    WrappedArchive wrapped(scratch_, "short_write.zip");
    RecordingHook hook;
    unziptest::EscapeHeldDown escape;
    {
        SCOPED_TRACE("a watcher that never stops: the held key does not count");
        CountingWatcher watcher;
        EXPECT_EQ(ExtractZipRange(wrapped.Range(), target_.c_str(), false, true, &watcher), 0);
        EXPECT_EQ(watcher.blocks, std::vector<std::uint32_t>(80, 262144));
        EXPECT_EQ(watcher.total, 20u * 1024 * 1024);
        EXPECT_EQ(watcher.lastPath, target_ + "\\zeros.bin");
        EXPECT_EQ(fs::file_size(scratch_.Host("target/zeros.bin")), 20u * 1024 * 1024);
        EXPECT_EQ(unziptest::LastWriteDos(target_ + "\\zeros.bin"), kFixedDos);
    }
    {
        SCOPED_TRACE("a watcher that stops at the third step");
        CountingWatcher watcher(3);
        EXPECT_EQ(ExtractZipRange(wrapped.Range(), target_.c_str(), false, true, &watcher), EXTRACT_CANCELLED);
        EXPECT_EQ(watcher.blocks.size(), 3u);
        // Three steps were written over the whole file of the first round; none of it stays.
        EXPECT_FALSE(fs::exists(scratch_.Host("target/zeros.bin")));
    }
    EXPECT_TRUE(hook.Calls().empty()) << "the hook is not told when a watcher is";
}

TEST_F(ArchiveRange, TwoArchivesOfOneOpenFileUnpackAtOnce) {
    // Both archives behind each other in one file, read through one handle by two threads.
    const std::string first = qvbtest::ReadHostFile(Archive("several.zip"));
    const std::string second = qvbtest::ReadHostFile(Archive("bad_crc.zip"));
    qvbtest::WriteHostFile(scratch_.Host("both.bin"), kHead + first + kTail + second + kTail);
    platform::File file(platform::OpenFile(scratch_.System("both.bin"), platform::OpenMode::Read));
    ASSERT_TRUE(file.IsOpen());
    fs::create_directory(scratch_.Host("one"));
    fs::create_directory(scratch_.Host("two"));
    for (int round = 0; round < 20; ++round) {
        int results[2] = {-1, -1};
        CountingWatcher watchers[2];
        std::thread a([&] {
            results[0] = ExtractZipRange({file.Get(), kHead.size(), first.size()}, scratch_.System("one").c_str(), false,
                                         true, &watchers[0]);
        });
        std::thread b([&] {
            results[1] = ExtractZipRange({file.Get(), kHead.size() + first.size() + kTail.size(), second.size()},
                                         scratch_.System("two").c_str(), false, true, &watchers[1]);
        });
        a.join();
        b.join();
        EXPECT_EQ(results[0], 0);
        EXPECT_EQ(results[1], UNZ_CRCERROR);
    }
    EXPECT_EQ(FilesBelow(scratch_.Host("one")),
              (std::map<std::string, std::string>{{"first.txt", Member("several.zip", "first.txt")},
                                                  {"big.bin", Member("several.zip", "big.bin")},
                                                  {"stored.txt", Member("several.zip", "stored.txt")}}));
    EXPECT_EQ(FilesBelow(scratch_.Host("two")),
              (std::map<std::string, std::string>{{"first.txt", Member("bad_crc.zip", "first.txt")}}));
}

}  // namespace
