// Real archives from another archiver's test suite, read in place from the shared corpus beside
// the checkout. Each is unpacked both ways, flat and keeping the stored paths, and must give
// exactly the result code, the files, their bytes and their dates that the unpacker's rules
// call for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "unzip_test_support.h"

namespace fs = std::filesystem;
using unziptest::DosValue;

namespace {

struct ExpectedFile {
    std::string bytes;
    std::uint32_t dos;  // 0: the archive's date names no day, so the file keeps the time it got
};

struct CorpusCase {
    const char* archive;
    int result;
    // By output path below the target, with backslashes, for each way.
    std::map<std::string, ExpectedFile> flat;
    std::map<std::string, ExpectedFile> kept;
};

std::vector<CorpusCase> Cases() {
    const std::string hello = "hello\nhello\nhello\n";
    // The name is stored in raw 8-bit form ("gru", U+0308 in UTF-8, "n.png") and is used as
    // such: on Windows these bytes are ANSI characters, on the host the bytes of a name.
    const std::string png = "gru\xcc\x88n.png";
    const std::string readme = std::string("hello, this is the readme\nPK\x07\x08\xd5\xdc\x01|\x1a\x00\x00\x00\x1a\x00\x00\x00"
                                           "PK\x03\x04\x14\x00\x00\x00\x00\x00\x00`![L<\xd2" "a,\x00\x00\x00,\x00\x00\x00\t"
                                           "\x00\x00\x00hidden.sh#!/bin/sh\necho 'hidden entry was extracted'\n",
                                           125);
    return {
        // The folder entry makes nothing; file1 is fine; file2 is written whole and then fails
        // its CRC check, so its file is deleted again.
        {"zip.zip", UNZ_CRCERROR,
         {{"file1", {hello, DosValue(2007, 5, 19, 12, 51, 30)}}},
         {{"file1", {hello, DosValue(2007, 5, 19, 12, 51, 30)}}}},
        // "ab" has no trailing slash, so it is an empty file, not a folder.
        {"zip_msdos.zip", 0,
         {{"ab", {"", DosValue(2013, 10, 14, 12, 11, 12)}}, {png, {"PNGEND", DosValue(2010, 3, 15, 19, 37, 40)}}},
         {{"ab", {"", DosValue(2013, 10, 14, 12, 11, 12)}}, {"a\\" + png, {"PNGEND", DosValue(2010, 3, 15, 19, 37, 40)}}}},
        // Month 0 and day 0: the time cannot be set, which is no failure.
        {"zip_ntfs_timestamp.zip", 0, {{"ntfs.txt", {"hi\n", 0}}}, {{"ntfs.txt", {"hi\n", 0}}}},
        // The central directory rules: readme.txt is 125 stored bytes that happen to contain
        // a local header of another entry, which is not unpacked as one.
        {"zip_streamable_length_at_end.zip", 0,
         {{"readme.txt", {readme, DosValue(2025, 9, 1, 12, 0, 0)}},
          {"b.txt", {"last visible entry\n", DosValue(2025, 9, 1, 12, 0, 0)}}},
         {{"readme.txt", {readme, DosValue(2025, 9, 1, 12, 0, 0)}},
          {"b.txt", {"last visible entry\n", DosValue(2025, 9, 1, 12, 0, 0)}}}},
        // The sizes of the central directory count, not those of the data descriptors.
        {"zip_streamable_size_mismatch.zip", 0,
         {{"first", {"file0\n", DosValue(2026, 11, 24, 16, 16, 42)}},
          {"second", {"present", DosValue(2026, 11, 24, 16, 16, 42)}}},
         {{"first", {"file0\n", DosValue(2026, 11, 24, 16, 16, 42)}},
          {"second", {"present", DosValue(2026, 11, 24, 16, 16, 42)}}}},
        // No stored byte to copy, though the header announces 1 byte: minizip ends the entry
        // after 0 bytes as if it were complete and skips its CRC check, but a file of 0 of its
        // 1 bytes is not the member, so it is deleted again.
        {"zip_zero_stored_size.zip", EXTRACT_FAILED, {}, {}},
        // Methods 9 (deflate64), 6 (implode) and 99 (AES) are none of stored and deflate; each
        // archive's first entry has one, so nothing at all is created.
        {"zip_deflate64.zip", EXTRACT_UNSUPPORTED_METHOD, {}, {}},
        {"zip_implode.zip", EXTRACT_UNSUPPORTED_METHOD, {}, {}},
        {"zip_encryption.zip", EXTRACT_UNSUPPORTED_METHOD, {}, {}},
    };
}

// Reads a file through the system's own names, which is how the 8-bit name was written.
std::string ReadThroughSystem(const std::string& path) {
    platform::File file(path, platform::OpenMode::Read);
    EXPECT_TRUE(file.IsOpen()) << path;
    std::string bytes;
    char buffer[4096];
    for (std::int64_t n; file.IsOpen() && (n = platform::ReadFile(file.Get(), buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

std::size_t CountFiles(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

TEST(ZipCorpus, EachArchiveGivesWhatTheRulesCallFor) {
    const fs::path corpus = qvbtest::SharedDataFolder("zip-corpus");
    if (corpus.empty()) GTEST_SKIP() << "the shared zip corpus is not beside this checkout";
    for (const CorpusCase& c : Cases()) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.archive) + (keep ? " keeping stored paths" : " flat"));
            qvbtest::ScratchFolder target;
            qvbtest::WriteHostFile(target.Host("reference"), "");
            std::uint32_t startOfRun = 0;
            ASSERT_TRUE(platform::GetLastWriteTimeDos(target.System("reference"), startOfRun));
            fs::remove(target.Host("reference"));

            unziptest::RecordingHook hook;
            EXPECT_EQ(ExtractZipFile(unziptest::SystemPath(corpus / c.archive).c_str(), target.System().c_str(), keep,
                                     true),
                      c.result);
            const auto& files = keep ? c.kept : c.flat;
            EXPECT_EQ(CountFiles(target.Host()), files.size());
            for (const auto& [name, expected] : files) {
                SCOPED_TRACE(name);
                const std::string path = target.System(name);
                ASSERT_NE(platform::GetAttributes(path), platform::kNoAttributes);
                EXPECT_EQ(ReadThroughSystem(path), expected.bytes);
                if (expected.dos != 0) {
                    EXPECT_EQ(unziptest::LastWriteDos(path), expected.dos);
                } else {
                    EXPECT_GE(unziptest::LastWriteDos(path), startOfRun);
                }
            }
            if (c.result == EXTRACT_UNSUPPORTED_METHOD) {
                EXPECT_TRUE(fs::is_empty(target.Host()));
            }
            ASSERT_FALSE(hook.Calls().empty());
            EXPECT_EQ(hook.Calls().back().total, -2);
        }
    }
}

}  // namespace
