// The unpacker on archives with known contents and deliberate faults, in real folders.
#include "unzip/zip_unpacker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "unzip_test_support.h"

namespace fs = std::filesystem;
using unziptest::Archive;
using unziptest::FilesBelow;
using unziptest::RecordingHook;
using unziptest::SystemArchive;

// The copy buffer is the unpacker's only array of 8192 bytes; a test can make exactly that
// allocation fail, as it would when memory runs out. Every array form is replaced so that new[]
// and delete[] stay a matching pair (the sanitizers check that).
namespace {
bool failCopyBufferAllocation = false;

void* AllocateArray(std::size_t size) {
    if (failCopyBufferAllocation && size == kExtractCopyBufferSize) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}
}  // namespace

void* operator new[](std::size_t size) {
    if (void* p = AllocateArray(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateArray(size); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// The time that make_archives.py gives every member it writes field by field.
const std::uint32_t kFixedDos = unziptest::DosValue(2020, 2, 29, 23, 58, 58);

class ZipUnpacker : public ::testing::Test {
protected:
    // The target lies a few folders down, so that a climb out of it would still land inside
    // the scratch folder, where the test can see it.
    ZipUnpacker() {
        fs::create_directories(scratch_.Host("up1/up2/up3/target"));
        target_ = scratch_.System("up1\\up2\\up3\\target");
    }

    int Extract(const std::string& archive, bool keepStoredPaths, bool overwrite = true,
                TUnpackDamage* damage = nullptr) {
        return ExtractZipFile(SystemArchive(archive).c_str(), target_.c_str(), keepStoredPaths, overwrite, damage);
    }

    fs::path TargetHost(const std::string& relative = "") const {
        return relative.empty() ? scratch_.Host("up1/up2/up3/target") : scratch_.Host("up1/up2/up3/target/" + relative);
    }
    std::string TargetSystem(const std::string& relative) const { return target_ + "\\" + relative; }

    std::map<std::string, std::string> Written() const { return FilesBelow(TargetHost()); }

    // What make_archives.py put into a member.
    static std::string Member(const std::string& archive, const std::string& bareName) {
        const std::string stem = archive.substr(0, archive.size() - 4);
        return qvbtest::ReadHostFile(Archive(stem + ".data") / bareName);
    }

    // Nothing but the empty target below the scratch folder.
    void ExpectNothingWritten() const {
        EXPECT_TRUE(fs::is_empty(TargetHost()));
        EXPECT_EQ(unziptest::FoldersBelow(scratch_.Host()),
                  (std::set<std::string>{"up1", "up1/up2", "up1/up2/up3", "up1/up2/up3/target"}));
    }

    qvbtest::ScratchFolder scratch_;
    std::string target_;  // without a trailing backslash
};

TEST_F(ZipUnpacker, WritesEveryEntryWithItsBytesAndDate) {
    RecordingHook hook;
    ASSERT_EQ(Extract("several.zip", false), 0);
    const std::map<std::string, std::string> expected = {
        {"first.txt", Member("several.zip", "first.txt")},
        {"big.bin", Member("several.zip", "big.bin")},
        {"stored.txt", Member("several.zip", "stored.txt")},
    };
    EXPECT_EQ(Written(), expected);
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(unziptest::LastWriteDos(TargetSystem(name)), kFixedDos);
        std::uint32_t creation = 0;
        if (platform::GetCreationTimeDos(TargetSystem(name), creation)) {
            EXPECT_EQ(creation, kFixedDos);
        }
    }
}

TEST_F(ZipUnpacker, TellsTheHookBeforeTheFirstEntryEachBlockAndAfterTheLast) {
    RecordingHook hook;
    ASSERT_EQ(Extract("several.zip", false), 0);
    const auto& calls = hook.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().name, "");
    EXPECT_EQ(calls.front().total, -1);
    EXPECT_EQ(calls.front().count, -1);
    EXPECT_EQ(calls.back().name, "");
    EXPECT_EQ(calls.back().total, -2);
    EXPECT_EQ(calls.back().count, -2);

    // One call per block of at most 8192 bytes, with the output path and the total of all
    // entries: 6 + 50000 + 16 bytes.
    std::vector<std::pair<std::string, int>> blocks;
    for (const auto& call : hook.DataCalls()) {
        EXPECT_EQ(call.total, 6 + 50000 + 16);
        blocks.emplace_back(call.name, call.count);
    }
    const std::string big = TargetSystem("big.bin");
    const std::vector<std::pair<std::string, int>> expected = {
        {TargetSystem("first.txt"), 6}, {big, 8192}, {big, 8192},  {big, 8192},
        {big, 8192},                    {big, 8192}, {big, 8192},  {big, 50000 - 6 * 8192},
        {TargetSystem("stored.txt"), 16},
    };
    EXPECT_EQ(blocks, expected);
}

TEST_F(ZipUnpacker, PutsExactlyOneBackslashBetweenTargetAndName) {
    for (const std::string suffix : {"", "\\", "\\\\\\"}) {
        SCOPED_TRACE("target + \"" + suffix + "\"");
        fs::remove_all(TargetHost());
        fs::create_directory(TargetHost());
        RecordingHook hook;
        ASSERT_EQ(ExtractZipFile(SystemArchive("several.zip").c_str(), (target_ + suffix).c_str(), false, true), 0);
        EXPECT_EQ(Written().size(), 3u);
        ASSERT_FALSE(hook.DataCalls().empty());
        EXPECT_EQ(hook.DataCalls().front().name, TargetSystem("first.txt"));
    }
}

TEST_F(ZipUnpacker, FlattensOrKeepsTheStoredFolders) {
    struct Case {
        bool keepStoredPaths;
        std::map<std::string, std::string> files;
    };
    const std::string one = Member("backslashes.zip", "path.txt");
    const std::string two = Member("backslashes.zip", "path2.txt");
    const std::vector<Case> cases = {
        {false, {{"path.txt", one}, {"path2.txt", two}}},
        // Slashes and backslashes alike separate the stored folders.
        {true, {{"win/style/path.txt", one}, {"mixed/style/path2.txt", two}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepStoredPaths ? "keeping stored paths" : "flat");
        fs::remove_all(TargetHost());
        fs::create_directory(TargetHost());
        ASSERT_EQ(Extract("backslashes.zip", c.keepStoredPaths), 0);
        EXPECT_EQ(Written(), c.files);
    }
}

TEST_F(ZipUnpacker, CreatesAMissingTargetFolder) {
    const std::string target = scratch_.System("new\\deeper\\");
    ASSERT_EQ(ExtractZipFile(SystemArchive("backslashes.zip").c_str(), target.c_str(), true, true), 0);
    EXPECT_EQ(FilesBelow(scratch_.Host("new/deeper")).size(), 2u);
}

TEST_F(ZipUnpacker, WithoutATargetUnpacksBesideTheArchive) {
    fs::copy_file(Archive("several.zip"), scratch_.Host("copy.zip"));
    ASSERT_EQ(ExtractZipFile(scratch_.System("copy.zip").c_str(), nullptr, false, true), 0);
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("first.txt")), Member("several.zip", "first.txt"));
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("big.bin")), Member("several.zip", "big.bin"));

    // An archive named without a folder lies in the current folder, and so do its entries.
    fs::create_directory(scratch_.Host("current"));
    fs::copy_file(Archive("backslashes.zip"), scratch_.Host("current/bare.zip"));
    const std::string before = platform::GetCurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(scratch_.System("current")));
    const int result = ExtractZipFile("bare.zip", nullptr, false, true);
    platform::SetCurrentFolder(before);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("current/path.txt")), Member("backslashes.zip", "path.txt"));
}

TEST_F(ZipUnpacker, FolderEntriesAndDotNamesCreateNothing) {
    for (const char* archive : {"all_folders.zip", "dot_names.zip"}) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(archive) + (keep ? " keeping stored paths" : " flat"));
            EXPECT_EQ(Extract(archive, keep), 0);
            ExpectNothingWritten();
        }
    }
}

TEST_F(ZipUnpacker, WithoutOverwriteAnExistingFileKeepsContentAndDate) {
    qvbtest::WriteHostFile(TargetHost("keep.txt"), "what was there before, and longer than the entry\n");
    const std::uint32_t before = unziptest::DosValue(2001, 9, 8, 7, 6, 4);
    ASSERT_TRUE(platform::SetLastWriteTimeDos(TargetSystem("keep.txt"), before));

    ASSERT_EQ(Extract("overwrite.zip", false, /*overwrite=*/false), 0);
    EXPECT_EQ(qvbtest::ReadHostFile(TargetHost("keep.txt")), "what was there before, and longer than the entry\n");
    EXPECT_EQ(unziptest::LastWriteDos(TargetSystem("keep.txt")), before);
    // The kept file counts as done: the next entry is unpacked.
    EXPECT_EQ(qvbtest::ReadHostFile(TargetHost("next.txt")), Member("overwrite.zip", "next.txt"));

    // With overwrite the file is truncated and written anew, date included.
    ASSERT_EQ(Extract("overwrite.zip", false, /*overwrite=*/true), 0);
    EXPECT_EQ(qvbtest::ReadHostFile(TargetHost("keep.txt")), Member("overwrite.zip", "keep.txt"));
    EXPECT_EQ(unziptest::LastWriteDos(TargetSystem("keep.txt")), kFixedDos);
}

TEST_F(ZipUnpacker, WithoutOverwriteAFolderOfTheEntrysNameCountsAsDone) {
    fs::create_directory(TargetHost("keep.txt"));
    EXPECT_EQ(Extract("overwrite.zip", false, /*overwrite=*/false), 0);
    EXPECT_TRUE(fs::is_directory(TargetHost("keep.txt")));
    EXPECT_TRUE(fs::exists(TargetHost("next.txt")));
}

TEST_F(ZipUnpacker, RefusesArchivePathsItCannotOpen) {
    struct Case {
        const char* title;
        std::string path;
    };
    const std::string folder = scratch_.System();
    std::string tooLong = folder;
    while (tooLong.size() < 257) tooLong += 'x';
    tooLong += ".zip";  // 261 characters
    fs::copy_file(Archive("several.zip"), scratch_.Host("not-a-zip-name.txt"));
    const std::vector<Case> cases = {
        {"missing file", folder + "missing.zip"},
        {"plain text", SystemArchive("not_a_zip.zip")},
        {"empty path", ""},
        {"a folder", folder},
        {"longer than 260 characters", tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RecordingHook hook;
        EXPECT_EQ(ExtractZipFile(c.path.c_str(), target_.c_str(), false, true), EXTRACT_FAILED);
        // The archive never opened, so the hook heard nothing.
        EXPECT_TRUE(hook.Calls().empty());
    }
    RecordingHook hook;
    EXPECT_EQ(ExtractZipFile(nullptr, target_.c_str(), false, true), EXTRACT_FAILED);
    EXPECT_TRUE(hook.Calls().empty());
    ExpectNothingWritten();
    // Text is no archive, and the unpacker says so beside its code.
    TUnpackDamage damage;
    EXPECT_EQ(ExtractZipFile(SystemArchive("not_a_zip.zip").c_str(), target_.c_str(), false, true, &damage),
              EXTRACT_FAILED);
    EXPECT_EQ(damage.kind, TUnpackDamage::Kind::NotAnArchive);

    // The name's extension does not matter, only its content.
    EXPECT_EQ(ExtractZipFile(scratch_.System("not-a-zip-name.txt").c_str(), target_.c_str(), false, true), 0);
}

TEST_F(ZipUnpacker, AnArchivePathOfExactly260CharactersIsTried) {
    std::string folder = scratch_.System();
    const std::string name = "a.zip";
    std::string sub;
    while (folder.size() + sub.size() + 1 + name.size() < 260) sub += 's';
    ASSERT_EQ((folder + sub + "\\" + name).size(), 260u);
    // The host port takes the long path; Windows may refuse to make it, which is no failure of
    // the unpacker's own rule.
    fs::create_directory(scratch_.Host(sub));
    std::error_code ec;
    fs::copy_file(Archive("backslashes.zip"), scratch_.Host(sub + "/" + name), ec);
    if (ec) GTEST_SKIP() << "the file system does not take a path of 260 characters";
    EXPECT_EQ(ExtractZipFile((folder + sub + "\\" + name).c_str(), target_.c_str(), false, true), 0);
    EXPECT_EQ(Written().size(), 2u);
}

TEST_F(ZipUnpacker, FailsWhenAFolderOrFileCannotBeCreated) {
    // A plain file where a folder of the output path should be.
    qvbtest::WriteHostFile(scratch_.Host("blocker"), "in the way\n");
    {
        RecordingHook hook;
        EXPECT_EQ(ExtractZipFile(SystemArchive("several.zip").c_str(), scratch_.System("blocker\\below").c_str(),
                                 false, true),
                  EXTRACT_FAILED);
        // The archive was open, so both bracketing calls came.
        ASSERT_EQ(hook.Calls().size(), 2u);
        EXPECT_EQ(hook.Calls()[0].total, -1);
        EXPECT_EQ(hook.Calls()[1].total, -2);
    }
    {
        SCOPED_TRACE("stored folder blocked by a file");
        qvbtest::WriteHostFile(TargetHost("win"), "in the way\n");
        EXPECT_EQ(Extract("backslashes.zip", true), EXTRACT_FAILED);
        EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"win", "in the way\n"}}));
        fs::remove(TargetHost("win"));
    }
    {
        SCOPED_TRACE("a folder where the output file should be");
        fs::create_directory(TargetHost("first.txt"));
        EXPECT_EQ(Extract("several.zip", false), EXTRACT_FAILED);
        EXPECT_TRUE(Written().empty());
    }
}

TEST_F(ZipUnpacker, CorruptedDeflateDataFailsAndEndsTheWork) {
    RecordingHook hook;
    TUnpackDamage damage;
    EXPECT_EQ(Extract("bad_deflate.zip", false, true, &damage), EXTRACT_FAILED);
    // The inflater's own code, Z_DATA_ERROR (-3), comes along.
    EXPECT_EQ(damage.kind, TUnpackDamage::Kind::BadData);
    EXPECT_EQ(damage.readCode, -3);
    // The entry before is complete and stays; the broken one was created and deleted again,
    // since its first block could not be inflated; the one after stays packed.
    const std::map<std::string, std::string> expected = {
        {"before.txt", Member("bad_deflate.zip", "before.txt")},
    };
    EXPECT_EQ(Written(), expected);
    EXPECT_EQ(hook.Calls().back().total, -2);
}

TEST_F(ZipUnpacker, ACrcMismatchFoundAfterTheLastByteLeavesNoFile) {
    RecordingHook hook;
    EXPECT_EQ(Extract("bad_crc.zip", false), UNZ_CRCERROR);
    // The mismatching entry was written to its last byte before minizip could tell; its file
    // is gone all the same, and the sound entry before it stays.
    const std::map<std::string, std::string> expected = {
        {"first.txt", Member("bad_crc.zip", "first.txt")},
    };
    EXPECT_EQ(Written(), expected);
    EXPECT_FALSE(fs::exists(TargetHost("second.bin")));
    std::size_t writtenBytes = 0;
    for (const auto& call : hook.DataCalls())
        if (call.name == TargetSystem("second.bin")) writtenBytes += static_cast<std::size_t>(call.count);
    EXPECT_EQ(writtenBytes, Member("bad_crc.zip", "second.bin").size());
    EXPECT_EQ(hook.Calls().back().total, -2);
}

// What make_archives.py computed with Python's zlib for the members whose bytes disagree with
// their headers, by archive: the member, and what the unpacker's check of the written bytes
// must report.
struct DamageRow {
    std::string member;
    TUnpackDamage damage;
};

std::map<std::string, DamageRow> DamageRows() {
    std::map<std::string, DamageRow> rows;
    std::ifstream in(Archive("damage.txt"));
    std::string archive, member, kind;
    std::uint64_t first = 0, second = 0;
    while (in >> archive >> member >> kind >> first >> second) {
        DamageRow row{member, {}};
        if (kind == "short") {
            row.damage.kind = TUnpackDamage::Kind::StreamEndsEarly;
            row.damage.written = first;
            row.damage.expected = second;
        } else {
            row.damage.kind = TUnpackDamage::Kind::CrcMismatch;
            row.damage.crc = static_cast<std::uint32_t>(first);
            row.damage.expectedCrc = static_cast<std::uint32_t>(second);
        }
        rows[archive] = row;
    }
    return rows;
}

// Whatever minizip says of a member, the bytes written must be as many as its header's size and
// have its CRC: a stream that ends early (a first block marked final, stored data shorter than
// the size) is no whole member, and its file goes, both from an archive file and in place.
TEST_F(ZipUnpacker, AMemberWhoseWrittenBytesDisagreeWithItsHeaderLeavesNoFile) {
    struct Case {
        const char* archive;
        int result;
        const char* before;  // the member before the damaged one, which stays whole
    };
    const std::vector<Case> cases = {
        {"early_final.zip", EXTRACT_FAILED, "before.txt"},
        {"short_stored.zip", EXTRACT_FAILED, "before.txt"},
        {"bad_crc.zip", UNZ_CRCERROR, "first.txt"},
    };
    const std::map<std::string, DamageRow> rows = DamageRows();
    ASSERT_EQ(rows.size(), cases.size());
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.archive) + (inPlace ? " in place" : " from its file"));
            fs::remove_all(TargetHost());
            fs::create_directory(TargetHost());
            ASSERT_EQ(rows.count(c.archive), 1u);
            const DamageRow& row = rows.at(c.archive);
            TUnpackDamage damage;
            if (inPlace) {
                platform::File file(SystemArchive(c.archive), platform::OpenMode::Read);
                ASSERT_TRUE(file.IsOpen());
                const TArchiveRange range{file.Get(), 0, fs::file_size(Archive(c.archive))};
                EXPECT_EQ(ExtractZipRange(range, target_.c_str(), false, true, nullptr, 0, &damage), c.result);
            } else {
                EXPECT_EQ(ExtractZipFile(SystemArchive(c.archive).c_str(), target_.c_str(), false, true, &damage),
                          c.result);
            }
            EXPECT_EQ(Written(), (std::map<std::string, std::string>{{c.before, Member(c.archive, c.before)}}));
            EXPECT_FALSE(fs::exists(TargetHost(row.member)));
            EXPECT_EQ(damage.kind, row.damage.kind);
            EXPECT_EQ(damage.written, row.damage.written);
            EXPECT_EQ(damage.expected, row.damage.expected);
            EXPECT_EQ(damage.crc, row.damage.crc);
            EXPECT_EQ(damage.expectedCrc, row.damage.expectedCrc);
        }
    }
}

// A member that comes out whole tells no damage.
TEST_F(ZipUnpacker, WholeMembersTellNoDamage) {
    TUnpackDamage damage;
    ASSERT_EQ(ExtractZipFile(SystemArchive("several.zip").c_str(), target_.c_str(), false, true, &damage), 0);
    EXPECT_EQ(damage.kind, TUnpackDamage::Kind::None);
}

TEST_F(ZipUnpacker, AnUnsupportedMethodCreatesNoFile) {
    EXPECT_EQ(Extract("bzip2_method.zip", false), EXTRACT_UNSUPPORTED_METHOD);
    EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"first.txt", Member("bzip2_method.zip", "first.txt")}}));

    // The entry's folders come before the method is looked at; its file never does.
    fs::remove_all(TargetHost());
    fs::create_directory(TargetHost());
    EXPECT_EQ(Extract("nested_bzip2_method.zip", true), EXTRACT_UNSUPPORTED_METHOD);
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(fs::is_directory(TargetHost("sub")));
}

TEST_F(ZipUnpacker, PassesMinizipsOwnCodesThrough) {
    // The end record counts an entry that the central directory does not hold: the size pass
    // runs into it before anything is written.
    RecordingHook hook;
    EXPECT_EQ(Extract("miscounted.zip", false), UNZ_BADZIPFILE);
    ExpectNothingWritten();
    ASSERT_EQ(hook.Calls().size(), 2u);
}

TEST_F(ZipUnpacker, AnArchiveWithoutEntriesDoesNotOpen) {
    // minizip takes an end record at the very start of the file for no archive at all.
    RecordingHook hook;
    EXPECT_EQ(Extract("empty.zip", false), EXTRACT_FAILED);
    EXPECT_TRUE(hook.Calls().empty());
    ExpectNothingWritten();
}

TEST_F(ZipUnpacker, TheHookCanStopInTheMiddleOfAnEntry) {
    for (int stopAt : {1, 3}) {
        SCOPED_TRACE("stop at block " + std::to_string(stopAt));
        fs::remove_all(TargetHost());
        fs::create_directory(TargetHost());
        RecordingHook hook(stopAt);
        EXPECT_EQ(Extract("cancel.zip", false), EXTRACT_CANCELLED);
        // The blocks written so far go with the cancelled entry; the next entry stays packed.
        EXPECT_TRUE(Written().empty());
        EXPECT_EQ(hook.DataCalls().size(), static_cast<std::size_t>(stopAt));
        EXPECT_EQ(hook.Calls().back().total, -2);
    }
}

TEST_F(ZipUnpacker, TheEscapeKeyCancels) {
    RecordingHook hook;
    {
        unziptest::EscapeHeldDown escape;
        EXPECT_TRUE(platform::IsEscapeKeyDown());
        EXPECT_EQ(Extract("cancel.zip", false), EXTRACT_CANCELLED);
    }
    EXPECT_FALSE(platform::IsEscapeKeyDown());
    // The first block was written, and deleted again with the cancelled entry.
    EXPECT_TRUE(Written().empty());
    // The key is looked at first; the hook was not asked.
    EXPECT_TRUE(hook.DataCalls().empty());
    EXPECT_EQ(hook.Calls().back().total, -2);
}

TEST_F(ZipUnpacker, TheEscapeKeyOfAnotherThreadDoesNotCancel) {
    std::thread other([] { platform::SetEscapeKeyDown(true); });
    other.join();
    EXPECT_EQ(Extract("cancel.zip", false), 0);
    EXPECT_EQ(Written().size(), 2u);
}

TEST_F(ZipUnpacker, ACopyBufferThatCannotBeHadFailsTheEntry) {
    RecordingHook hook;
    failCopyBufferAllocation = true;
    const int result = Extract("several.zip", false);
    failCopyBufferAllocation = false;
    EXPECT_EQ(result, UNZ_INTERNALERROR);
    ExpectNothingWritten();
    EXPECT_EQ(hook.Calls().size(), 2u);
}

TEST_F(ZipUnpacker, StoredNamesOf260BytesOrMoreAreRefused) {
    struct Case {
        const char* archive;
        bool keepStoredPaths;
        int result;
        bool written;
    };
    const std::vector<Case> cases = {
        {"name_259.zip", false, 0, true},
        {"name_260.zip", false, EXTRACT_FAILED, false},
        {"name_1000.zip", false, EXTRACT_FAILED, false},
        // Kept, even the 259-byte name makes an output path no Windows path can hold.
        {"name_259.zip", true, EXTRACT_FAILED, false},
        {"name_260.zip", true, EXTRACT_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + (c.keepStoredPaths ? " keeping stored paths" : " flat"));
        fs::remove_all(TargetHost());
        fs::create_directory(TargetHost());
        EXPECT_EQ(Extract(c.archive, c.keepStoredPaths), c.result);
        if (c.written) {
            EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"file.txt", "long\n"}}));
        } else {
            ExpectNothingWritten();
        }
    }
}

// Every stored name in unsafe.txt would leave the target folder if it were kept as a path.
TEST_F(ZipUnpacker, RefusesStoredPathsThatLeaveTheTarget) {
    std::ifstream list(Archive("unsafe.txt"));
    std::string line;
    int seen = 0;
    while (std::getline(list, line)) {
        const std::string archive = line.substr(0, line.find('\t'));
        const std::string stored = line.substr(line.find('\t') + 1);
        SCOPED_TRACE(archive + ": " + stored);
        ++seen;

        fs::remove_all(TargetHost());
        fs::create_directory(TargetHost());
        EXPECT_EQ(Extract(archive, true), EXTRACT_FAILED);
        ExpectNothingWritten();
        for (const char* outside : {"C:\\evil.txt", "C:\\abs\\evil.txt", "Z:\\evil.txt", "Z:\\abs\\evil.txt",
                                    "\\\\server\\share\\evil.txt"})
            EXPECT_EQ(platform::GetAttributes(outside), platform::kNoAttributes) << outside;

        // Flat, only the bare name counts, and that stays inside. (A bare name with a colon
        // is a name of its own on the host and a stream of a file on Windows.)
        const std::string bare = stored.substr(stored.find_last_of("/\\") + 1);
        if (bare.find(':') != std::string::npos) continue;
        EXPECT_EQ(Extract(archive, false), 0);
        EXPECT_EQ(Written(), (std::map<std::string, std::string>{{bare, "should not be written\n"},
                                                                 {"after.txt", "after\n"}}));
    }
    EXPECT_GT(seen, 0) << "unsafe.txt is missing";
}

// A member named after a device is refused before anything is opened: no file, no data copied,
// the entry after it left packed. Under Wine the name would otherwise open the serial port or
// the console.
TEST_F(ZipUnpacker, RefusesMembersNamedAfterADevice) {
    std::ifstream list(Archive("devices.txt"));
    std::string line;
    int seen = 0;
    while (std::getline(list, line)) {
        const std::size_t tab = line.find('\t');
        const std::size_t second = line.find('\t', tab + 1);
        const std::string archive = line.substr(0, tab);
        const std::string stored = line.substr(tab + 1, second - tab - 1);
        const bool bareIsDevice = line.substr(second + 1) == "1";
        SCOPED_TRACE(archive + ": " + stored);
        ++seen;
        for (bool keep : {true, false}) {
            SCOPED_TRACE(keep ? "keeping stored paths" : "flat");
            fs::remove_all(TargetHost());
            fs::create_directory(TargetHost());
            RecordingHook hook;
            if (keep || bareIsDevice) {
                TUnpackDamage damage;
                EXPECT_EQ(Extract(archive, keep, true, &damage), EXTRACT_FAILED);
                EXPECT_EQ(damage.kind, TUnpackDamage::Kind::DeviceName);
                ExpectNothingWritten();
                EXPECT_TRUE(hook.DataCalls().empty());
            } else {
                // Flat, only the bare name counts, and that is no device.
                EXPECT_EQ(Extract(archive, keep), 0);
                EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"inner.txt", "must not reach a device\n"},
                                                                         {"after.txt", "after\n"}}));
            }
        }
    }
    EXPECT_EQ(seen, 6) << "devices.txt is missing or short";
}

TEST_F(ZipUnpacker, TheLowerFunctionsWorkOnAnArchiveOpenedByTheCaller) {
    unzFile archive = unzOpen(unziptest::Archive("several.zip").string().c_str());
    ASSERT_NE(archive, nullptr);
    {
        RecordingHook hook;
        // The total is whatever the caller says.
        EXPECT_EQ(ExtractCurrentEntry(archive, 12345, target_.c_str(), false, true), 0);
        ASSERT_EQ(hook.Calls().size(), 1u);
        EXPECT_EQ(hook.Calls()[0].total, 12345);
        EXPECT_EQ(hook.Calls()[0].count, 6);
    }
    EXPECT_EQ(ExtractCurrentEntry(archive, 0, nullptr, false, true), EXTRACT_FAILED);
    EXPECT_EQ(ExtractAllEntries(archive, nullptr, false, true), EXTRACT_FAILED);
    EXPECT_EQ(unzGoToFirstFile(archive), UNZ_OK);
    EXPECT_EQ(ExtractAllEntries(archive, target_.c_str(), false, true), 0);
    EXPECT_EQ(Written().size(), 3u);
    EXPECT_EQ(unzClose(archive), UNZ_OK);
}

TEST(ZipUnpackerHook, WithoutAnInstalledHookItGoesOn) {
    EXPECT_TRUE(ExtractProgress("", -1, -1));
    EXPECT_TRUE(ExtractProgress("C:\\x", 10, 10));
}

class FileTimeFromDos : public ::testing::Test {
protected:
    FileTimeFromDos() { qvbtest::WriteHostFile(scratch_.Host("f.txt"), "content\n"); }
    std::string Path() const { return scratch_.System("f.txt"); }
    qvbtest::ScratchFolder scratch_;
};

TEST_F(FileTimeFromDos, SetsLastWriteAndCreationAsLocalTime) {
    for (std::uint32_t dos : {unziptest::DosValue(1980, 1, 1, 0, 0, 0), unziptest::DosValue(2019, 12, 31, 23, 59, 58),
                              unziptest::DosValue(2024, 2, 29, 12, 0, 2), unziptest::DosValue(2107, 12, 31, 12, 0, 0)}) {
        SCOPED_TRACE(dos);
        SetFileTimeFromDos(Path().c_str(), dos);
        EXPECT_EQ(unziptest::LastWriteDos(Path()), dos);
        std::uint32_t creation = 0;
        if (platform::GetCreationTimeDos(Path(), creation)) {
            EXPECT_EQ(creation, dos);
        }
    }
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("f.txt")), "content\n");
}

TEST_F(FileTimeFromDos, LeavesTheTimeWhenTheDosValueNamesNoDay) {
    const std::uint32_t before = unziptest::DosValue(2010, 5, 6, 7, 8, 10);
    struct Case {
        const char* title;
        std::uint32_t dos;
    };
    const std::vector<Case> cases = {
        {"all zero (month 0, day 0)", 0},
        {"day 0", unziptest::DosValue(2020, 3, 0, 1, 2, 4)},
        {"month 13", unziptest::DosValue(2020, 13, 1, 1, 2, 4)},
        {"30 February", unziptest::DosValue(2020, 2, 30, 1, 2, 4)},
        {"hour 24", unziptest::DosValue(2020, 3, 1, 24, 0, 0)},
        {"minute 60", unziptest::DosValue(2020, 3, 1, 1, 60, 0)},
        {"second 60", unziptest::DosValue(2020, 3, 1, 1, 2, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(platform::SetLastWriteTimeDos(Path(), before));
        SetFileTimeFromDos(Path().c_str(), c.dos);
        EXPECT_EQ(unziptest::LastWriteDos(Path()), before);
    }
}

TEST_F(FileTimeFromDos, IgnoresWhatItCannotSet) {
    SetFileTimeFromDos(nullptr, kFixedDos);
    SetFileTimeFromDos(scratch_.System("missing.txt").c_str(), kFixedDos);
    EXPECT_FALSE(fs::exists(scratch_.Host("missing.txt")));
    // A folder cannot be opened as a file, so it keeps its time.
    fs::create_directory(scratch_.Host("folder"));
    SetFileTimeFromDos(scratch_.System("folder").c_str(), kFixedDos);
    std::uint32_t folderTime = 0;
    if (platform::GetLastWriteTimeDos(scratch_.System("folder"), folderTime)) {
        EXPECT_NE(folderTime, kFixedDos);
    }
}

// Registered once more by CMake under a file size limit; skipped when run without one.
TEST(ShortWrite, AWriteCutShortByTheFileSystemGivesErrno) {
    const char* limit = std::getenv("QVB_TEST_FILE_SIZE_LIMIT");
    if (limit == nullptr) GTEST_SKIP() << "runs under the file size limit that CMake sets for it";
    qvbtest::ScratchFolder scratch;
    EXPECT_EQ(ExtractZipFile(SystemArchive("short_write.zip").c_str(), scratch.System().c_str(), false, true),
              UNZ_ERRNO);
    // What fitted below the limit was written, and deleted again: a cut file never stays.
    EXPECT_FALSE(fs::exists(scratch.Host("zeros.bin")));
    EXPECT_GT(std::stoull(limit), 0u);
}

}  // namespace
