// Why an item did not come out whole, in words: one small hand-made title per kind of damage
// or refusal, unpacked by the extractor, and the reason it gives. The words are the ones qvbpack
// prints (and, for damage verify also finds, the words verify prints).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "package/file_container.h"
#include "package/item_failure.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "scratch_folder.h"
#include "title_builder.h"
#include "unzip/zip_unpacker.h"

namespace fs = std::filesystem;
using qvbtest::DosTime;

namespace {

const std::uint32_t kTime = DosTime(2011, 4, 5, 6, 7, 8);

// The same bit of the CRC in the local header (offset 14) and in the central directory's record
// (offset 16): the archive stays coherent, and only the unpacked bytes disagree with it.
void FlipCrc(std::string& archive) {
    archive[14] = static_cast<char>(archive[14] ^ 0x04);
    const std::size_t central = archive.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    archive[central + 16] = static_cast<char>(archive[central + 16] ^ 0x04);
}

// The first byte of the deflate data, after the 30-byte local header and its name, becomes a
// final block of the reserved type 3, which no inflater takes.
void BreakStream(std::string& archive, std::size_t nameLength) {
    ASSERT_LT(30 + nameLength, archive.size());
    archive[30 + nameLength] = static_cast<char>(0xFF);
}

// The file the progress hook stops at its first block.
bool StopEverything(const char*, int total, int) { return total == -1 || total == -2; }

struct Row {
    const char* damage;
    // Fills the title and names the item to ask for; may change the opened container.
    std::function<std::string(qvbtest::OpenTitle&, TPackageContents&)> make;
    std::function<void(qvbtest::OpenTitle&)> afterOpen;
    TItemFault what;
    int unzipCode;
    // The whole reason; a system's text in parentheses only where a system call failed.
    std::function<std::string(const qvbtest::OpenTitle&)> words;
    bool underFileSizeLimit = false;
};

// Rows are named by their damage in the test's output.
void PrintTo(const Row& row, std::ostream* out) { *out << row.damage; }

std::string Fixed(const char* text) { return text; }

// The words for a CRC mismatch: the CRC of the bytes as zlib computes it, and the one the
// headers hold.
std::string CrcWords(const std::string& bytes, std::uint32_t headers) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    char text[64];
    std::snprintf(text, sizeof text, "CRC mismatch: CRC 0x%08X want 0x%08X", static_cast<unsigned>(crc),
                  static_cast<unsigned>(headers));
    return text;
}

// The CRC that FlipCrc leaves in the headers of an archive of bytes.
std::uint32_t FlippedCrc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
               crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))) ^
           0x04u;
}

const char* kDeviceWords = "its target has a part of only dots and blanks, or a device name such as CON or NUL";

std::vector<Row> Rows() {
    std::vector<Row> rows;
    rows.push_back({"CRC mismatch",
                    [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                        TPackageItem item = qvbtest::ZipItem(title.scratch, "C:\\t\\crc.dat", "bytes of the item", kTime);
                        FlipCrc(item.payload);
                        contents.items = {item};
                        return item.path;
                    },
                    nullptr, TItemFault::Unpack, UNZ_CRCERROR,
                    [](const qvbtest::OpenTitle&) {
                        return CrcWords("bytes of the item", FlippedCrc("bytes of the item"));
                    }});
    rows.push_back({"deflate data broken",
                    [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                        TPackageItem item = qvbtest::ZipItem(title.scratch, "C:\\t\\broken.dat", std::string(5000, 'b'), kTime);
                        BreakStream(item.payload, item.path.size());
                        contents.items = {item};
                        return item.path;
                    },
                    nullptr, TItemFault::Unpack, Z_DATA_ERROR,
                    [](const qvbtest::OpenTitle&) { return Fixed("member data is not a valid deflate stream"); }});
    rows.push_back({"a record outside the file",
                    [](qvbtest::OpenTitle&, TPackageContents& contents) {
                        contents.items = {qvbtest::RawItem("C:\\t\\good.txt", "good", kTime, 1)};
                        return std::string("C:\\t\\far.bin");
                    },
                    [](qvbtest::OpenTitle& title) {
                        TFileContainerTreeEntry entry;
                        SetRecordText(entry.path, "C:\\t\\far.bin");
                        entry.offset = static_cast<std::uint32_t>(fs::file_size(title.scratch.Host("title.exe"))) + 100;
                        entry.placement = 1;
                        ASSERT_TRUE(title.container.entries.Insert(entry));
                    },
                    TItemFault::RecordOutside, 0,
                    [](const qvbtest::OpenTitle& title) {
                        const std::uintmax_t size = fs::file_size(title.scratch.Host("title.exe"));
                        return "its record at offset " + std::to_string(size + 100) +
                               " does not lie within the package, which ends at " + std::to_string(size);
                    }});
    rows.push_back({"a target refused as a device name",
                    [](qvbtest::OpenTitle&, TPackageContents& contents) {
                        contents.items = {qvbtest::RawItem("C:\\t\\CON", "to the console", kTime, 1)};
                        return std::string("C:\\t\\CON");
                    },
                    nullptr, TItemFault::UnsafeTarget, 0, [](const qvbtest::OpenTitle&) { return Fixed(kDeviceWords); }});
    rows.push_back({"an archive member named after a device",
                    [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                        TPackageItem item = qvbtest::ZipItem(title.scratch, "C:\\t\\data.txt", "", kTime);
                        item.payload = qvbtest::ZipPayload(title.scratch, "aux.txt", "for the device", kTime);
                        contents.items = {item};
                        return item.path;
                    },
                    nullptr, TItemFault::MemberDevice, 0,
                    [](const qvbtest::OpenTitle&) {
                        return Fixed("its archive's member is named after a device such as CON or NUL");
                    }});
    rows.push_back({"a missing entry",
                    [](qvbtest::OpenTitle&, TPackageContents& contents) {
                        contents.items = {qvbtest::RawItem("C:\\t\\here.txt", "here", kTime, 1)};
                        return std::string("C:\\t\\elsewhere.txt");
                    },
                    nullptr, TItemFault::NoEntry, 0, [](const qvbtest::OpenTitle&) { return Fixed("has no entry"); }});
    rows.push_back({"a target path of 260 characters or more",
                    [](qvbtest::OpenTitle&, TPackageContents& contents) {
                        contents.items = {qvbtest::RawItem("C:\\" + std::string(250, 'a') + ".txt", "long", kTime, 0)};
                        return contents.items[0].path;
                    },
                    nullptr, TItemFault::PathTooLong, 0,
                    [](const qvbtest::OpenTitle& title) {
                        // The working folder, "C_\", the 250 letters and ".txt".
                        const std::size_t length = title.scratch.System("work\\").size() + 3 + 254;
                        return "its target path would be " + std::to_string(length) +
                               " characters, more than the 259 a Windows path holds";
                    }});
    rows.push_back({"a target whose folder is a file",
                    [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                        qvbtest::WriteHostFile(title.Work("C_\\tree\\x"), "a file where a folder is wanted");
                        contents.items = {qvbtest::RawItem("C:\\tree\\x\\y.dat", "never written", kTime, 0)};
                        return contents.items[0].path;
                    },
                    nullptr, TItemFault::CreateFile, 0,
                    [](const qvbtest::OpenTitle&) {
                        // The system's own words for its code of a folder in the path that is a
                        // file: ERROR_PATH_NOT_FOUND on Windows, ENOTDIR on POSIX.
#ifdef _WIN32
                        const std::uint32_t code = 3;
#else
                        const std::uint32_t code = ENOTDIR;
#endif
                        return "cannot create its target (" + platform::SystemErrorText(code) + ")";
                    }});
    rows.push_back({"a cancelled unpacking",
                    [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                        contents.items = {qvbtest::ZipItem(title.scratch, "C:\\t\\stopped.dat", "stopped", kTime)};
                        return contents.items[0].path;
                    },
                    nullptr, TItemFault::Unpack, EXTRACT_CANCELLED,
                    [](const qvbtest::OpenTitle&) { return Fixed("cancelled"); }});
    // Needs the file size limit that CMake sets for one run of these tests: a small archive
    // whose member inflates to more than the limit allows.
    Row shortWrite{"a write cut short",
                   [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                       const char* limit = std::getenv("QVB_TEST_FILE_SIZE_LIMIT");
                       const std::size_t size = limit != nullptr ? std::stoull(limit) + 65536 : 0;
                       // Made in memory: no file of that size could be written to pack it.
                       TPackageItem item = qvbtest::ZipItem(title.scratch, "C:\\t\\huge.bin", "", kTime);
                       item.payload = qvbtest::DeflatedArchive(item.path, std::string(size, '\0'), kTime);
                       contents.items = {item};
                       return item.path;
                   },
                   nullptr, TItemFault::Unpack, UNZ_ERRNO,
                   // The unpacker's code alone: the system's code of its failed write is gone by
                   // the time it returns.
                   [](const qvbtest::OpenTitle&) { return Fixed("a write cut short"); }};
    shortWrite.underFileSizeLimit = true;
    rows.push_back(shortWrite);
    return rows;
}

class FailureReason : public ::testing::TestWithParam<Row> {};

TEST_P(FailureReason, IsToldInTheWordsOfItsKind) {
    const Row& row = GetParam();
    const bool limited = std::getenv("QVB_TEST_FILE_SIZE_LIMIT") != nullptr;
    if (row.underFileSizeLimit != limited)
        GTEST_SKIP() << (limited ? "runs without the file size limit" : "runs under the file size limit that CMake sets for it");

    qvbtest::OpenTitle title;
    TPackageContents contents;
    const std::string name = row.make(title, contents);
    ASSERT_TRUE(title.Open(contents));
    if (row.afterOpen) row.afterOpen(title);
    const bool cancels = row.unzipCode == EXTRACT_CANCELLED;
    const TExtractProgressHook previous = cancels ? SetExtractProgressHook(&StopEverything) : nullptr;

    std::string target;
    TItemFailure failure;
    const bool whole = title.container.ExtractItem(name, target, &failure);
    if (cancels) SetExtractProgressHook(previous);

    EXPECT_FALSE(whole);
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(failure.what, row.what);
    EXPECT_EQ(failure.unzipCode, row.unzipCode);
    const std::string words = row.words(title);
    EXPECT_EQ(failure.systemError != 0, words.find(" (") != std::string::npos)
        << "a system's reason only after a failed system call";
    EXPECT_EQ(DescribeFailure(failure), words);
    // Nothing stays under the item's name.
    std::string bareName = name.substr(name.find_last_of('\\') + 1);
    EXPECT_FALSE(fs::exists(title.Work(bareName)));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FailureReason, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.damage; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// The pass hands each item's reason on, in list order, whatever the number of workers.
TEST(FailureReason, ThePassKeepsEachItemsReasonInListOrder) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    TPackageItem crc = qvbtest::ZipItem(title.scratch, "C:\\t\\crc.dat", "bytes of the item", kTime);
    FlipCrc(crc.payload);
    contents.items = {crc, qvbtest::RawItem("C:\\t\\good.txt", "good", kTime, 1),
                      qvbtest::RawItem("C:\\t\\NUL.txt", "nothing", kTime, 1)};
    contents.unpackNames = {"C:\\t\\crc.dat", "C:\\t\\good.txt", "C:\\t\\missing.txt", "C:\\t\\NUL.txt"};
    ASSERT_TRUE(title.Open(contents));

    const TPassResult result = qvbtest::RunListedPass(title.container);

    ASSERT_EQ(result.items.size(), 4u);
    EXPECT_EQ(result.Failed(), 3);
    const std::vector<std::string> names = {"C:\\t\\crc.dat", "C:\\t\\good.txt", "C:\\t\\missing.txt", "C:\\t\\NUL.txt"};
    const std::vector<std::string> reasons = {CrcWords("bytes of the item", FlippedCrc("bytes of the item")),
                                              "came out whole", "has no entry", kDeviceWords};
    for (std::size_t i = 0; i < result.items.size(); ++i) {
        EXPECT_EQ(result.items[i].name, names[i]);
        EXPECT_EQ(DescribeFailure(result.items[i].failure), reasons[i]);
    }
    EXPECT_EQ(qvbtest::ReadHostFile(title.Work("good.txt")), "good");
}

}  // namespace
