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
    // Damages the written title's bytes before it is opened.
    std::function<void(std::string&)> patch = nullptr;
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

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetLe32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The offset of the record that holds payload: its 4-byte length prefix.
std::size_t RecordOf(const std::string& title, const std::string& payload) {
    const std::size_t at = title.find(payload);
    EXPECT_NE(at, std::string::npos);
    EXPECT_GE(at, 4u);
    return at - 4;
}

// Where the entry of path lies in the directory block: its path field, its altPath, then its
// record's offset (+520) and its length (+524).
std::size_t EntryOf(const std::string& title, const std::string& path) {
    const std::size_t at = title.rfind(path + std::string(1, '\0'));
    EXPECT_NE(at, std::string::npos);
    return at;
}

// Sets the record's length prefix, and with entryToo the entry's length as well.
void SetLength(std::string& title, const std::string& path, const std::string& payload, std::uint32_t length,
               bool entryToo) {
    PutLe32(title, RecordOf(title, payload), length);
    if (entryToo) PutLe32(title, EntryOf(title, path) + 524, length);
}

std::string TitleBytes(const qvbtest::OpenTitle& title) { return qvbtest::ReadHostFile(title.scratch.Host("title.exe")); }

// A deflate stream of two stored blocks, 3000 bytes of 'f' and 2000 of 's', whose first block
// is marked final: an inflater stops after it. As fixed bytes: block header, LEN, NLEN, data.
std::string EarlyFinalStream() {
    std::string stream;
    stream += '\x01';
    stream += std::string("\xB8\x0B\x47\xF4", 4) + std::string(3000, 'f');
    stream += '\x01';
    stream += std::string("\xD0\x07\x2F\xF8", 4) + std::string(2000, 's');
    return stream;
}

std::uint32_t CrcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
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
                   // The unpacker's code, and the system's words for the write that the limit
                   // cut short, which the unpacker took right after it: EFBIG on POSIX, which
                   // Wine (where the limit is set for this test) reports as ERROR_GEN_FAILURE.
                   [](const qvbtest::OpenTitle&) {
#ifdef _WIN32
                       const std::uint32_t code = 31;
#else
                       const std::uint32_t code = EFBIG;
#endif
                       return "a write cut short (" + platform::SystemErrorText(code) + ")";
                   }};
    shortWrite.underFileSizeLimit = true;
    rows.push_back(shortWrite);
    Row earlyFinal{"a first deflate block marked final",
                   [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                       TPackageItem item = qvbtest::ZipItem(title.scratch, "C:\\t\\final.dat", "", kTime);
                       const std::string whole = std::string(3000, 'f') + std::string(2000, 's');
                       item.payload = qvbtest::MemberArchive(item.path, 8, EarlyFinalStream(), CrcOf(whole), 5000, kTime);
                       contents.items = {item};
                       return item.path;
                   },
                   nullptr, TItemFault::Unpack, EXTRACT_FAILED,
                   [](const qvbtest::OpenTitle&) { return Fixed("stream ends after 3000 of 5000 bytes"); }};
    rows.push_back(earlyFinal);
    // One stored deflate block of 3000 bytes that is not the last, and then the data ends: the
    // inflater asks for more input than the member has (zlib's Z_BUF_ERROR).
    rows.push_back({"a deflate stream whose data ends before its last block",
                    [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                        TPackageItem item = qvbtest::ZipItem(title.scratch, "C:\\t\\cut.dat", "", kTime);
                        const std::string whole = std::string(3000, 'f') + std::string(2000, 's');
                        const std::string cut = std::string("\x00\xB8\x0B\x47\xF4", 5) + std::string(3000, 'f');
                        item.payload = qvbtest::MemberArchive(item.path, 8, cut, CrcOf(whole), 5000, kTime);
                        contents.items = {item};
                        return item.path;
                    },
                    nullptr, TItemFault::Unpack, EXTRACT_FAILED,
                    [](const qvbtest::OpenTitle&) { return Fixed("stream ends after 3000 of 5000 bytes"); }});
    rows.push_back({"a stored member shorter than its header says",
                    [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                        TPackageItem item = qvbtest::ZipItem(title.scratch, "C:\\t\\stored.dat", "", kTime);
                        const std::string whole(4000, 'w');
                        item.payload = qvbtest::MemberArchive(item.path, 0, whole.substr(0, 1500), CrcOf(whole), 4000, kTime);
                        contents.items = {item};
                        return item.path;
                    },
                    nullptr, TItemFault::Unpack, EXTRACT_FAILED,
                    [](const qvbtest::OpenTitle&) { return Fixed("stream ends after 1500 of 4000 bytes"); }});
    // A flipped bit of the prefix of a raw item of 8192 bytes: read by the prefix, the item
    // would take 105 bytes of what follows it.
    Row rawPrefix{"a raw length prefix other than the entry's length",
                  [](qvbtest::OpenTitle&, TPackageContents& contents) {
                      contents.items = {qvbtest::RawItem("C:\\t\\raw.bin", std::string(8192, 'r'), kTime, 1),
                                        qvbtest::RawItem("C:\\t\\next.bin", std::string(300, 'n'), kTime, 1)};
                      return contents.items[0].path;
                  },
                  nullptr, TItemFault::LengthMismatch, 0,
                  [](const qvbtest::OpenTitle&) { return Fixed("its record's length prefix says 8297 bytes, its entry 8192"); }};
    rawPrefix.patch = [](std::string& title) {
        SetLength(title, "C:\\t\\raw.bin", std::string(8192, 'r'), 8297, false);
    };
    rows.push_back(rawPrefix);
    // The payloads of the zipped rows, made once so that the patch and the words find them.
    static std::string zipped;
    static std::string following;
    Row zipPrefix{"a zipped length prefix other than the entry's length",
                  [](qvbtest::OpenTitle& title, TPackageContents& contents) {
                      contents.items = {qvbtest::ZipItem(title.scratch, "C:\\t\\zipped.txt", std::string(3000, 'z'), kTime),
                                        qvbtest::ZipItem(title.scratch, "C:\\t\\after.txt", std::string(2000, 'a'), kTime)};
                      zipped = contents.items[0].payload;
                      following = contents.items[1].payload;
                      return contents.items[0].path;
                  },
                  nullptr, TItemFault::LengthMismatch, 0,
                  [](const qvbtest::OpenTitle&) {
                      return "its record's length prefix says " + std::to_string(zipped.size() + 40) + " bytes, its entry " +
                             std::to_string(zipped.size());
                  }};
    zipPrefix.patch = [](std::string& title) {
        SetLength(title, "C:\\t\\zipped.txt", zipped, static_cast<std::uint32_t>(zipped.size() + 40), false);
    };
    rows.push_back(zipPrefix);
    // Prefix and entry agree, and both take the next record's prefix and local header in.
    Row intoNext = zipPrefix;
    intoNext.damage = "a ZIP range that reaches into the next record";
    intoNext.what = TItemFault::RecordOverlaps;
    intoNext.patch = [](std::string& title) {
        SetLength(title, "C:\\t\\zipped.txt", zipped, static_cast<std::uint32_t>(zipped.size() + 4 + 30), true);
    };
    intoNext.words = [](const qvbtest::OpenTitle& title) {
        const std::string bytes = TitleBytes(title);
        return "its record at offset " + std::to_string(RecordOf(bytes, zipped)) + " overlaps the record at offset " +
               std::to_string(RecordOf(bytes, following));
    };
    rows.push_back(intoNext);
    // Prefix and entry agree, one byte short of the end record: the range holds no archive.
    Row shortOfEnd = zipPrefix;
    shortOfEnd.damage = "a ZIP range that stops short of its end record";
    shortOfEnd.what = TItemFault::NotOneMember;
    shortOfEnd.patch = [](std::string& title) {
        SetLength(title, "C:\\t\\zipped.txt", zipped, static_cast<std::uint32_t>(zipped.size() - 1), true);
    };
    shortOfEnd.words = [](const qvbtest::OpenTitle&) {
        return Fixed("its record does not hold one archive member whose headers lie within the record");
    };
    rows.push_back(shortOfEnd);
    // The last record, prefix and entry alike, reaches 10 bytes into the directory block, whose
    // offset the trailer (the file's last 4 bytes) holds.
    Row intoDirectory{"a record that reaches into the directory",
                      [](qvbtest::OpenTitle&, TPackageContents& contents) {
                          contents.items = {qvbtest::RawItem("C:\\t\\last.bin", std::string(700, 'l'), kTime, 1)};
                          return contents.items[0].path;
                      },
                      nullptr, TItemFault::RecordOverlaps, 0,
                      [](const qvbtest::OpenTitle& title) {
                          const std::string bytes = TitleBytes(title);
                          return "its record at offset " + std::to_string(RecordOf(bytes, std::string(700, 'l'))) +
                                 " overlaps the directory at offset " + std::to_string(GetLe32(bytes, bytes.size() - 4));
                      }};
    intoDirectory.patch = [](std::string& title) {
        SetLength(title, "C:\\t\\last.bin", std::string(700, 'l'), 710, true);
    };
    rows.push_back(intoDirectory);
    // A sealed raw item (the entry holds the CRC-32 of its 5000 bytes behind its path's NUL)
    // whose stored bytes changed in one bit after the title was written.
    static const std::string sealedBytes(5000, 's');
    Row sealedRaw{"a raw item whose bytes do not match its seal",
                  [](qvbtest::OpenTitle&, TPackageContents& contents) {
                      contents.sealEntries = true;
                      contents.items = {qvbtest::RawItem("C:\\t\\sealed.bin", sealedBytes, kTime, 1)};
                      return contents.items[0].path;
                  },
                  nullptr, TItemFault::PayloadCrc, 0,
                  [](const qvbtest::OpenTitle&) {
                      std::string damaged = sealedBytes;
                      damaged[1234] = static_cast<char>(damaged[1234] ^ 0x10);
                      char text[128];
                      std::snprintf(text, sizeof text,
                                    "its stored bytes do not match the CRC of its entry's seal: CRC 0x%08X want 0x%08X",
                                    static_cast<unsigned>(CrcOf(damaged)), static_cast<unsigned>(CrcOf(sealedBytes)));
                      return std::string(text);
                  }};
    sealedRaw.patch = [](std::string& title) {
        const std::size_t at = RecordOf(title, sealedBytes) + 4 + 1234;
        title[at] = static_cast<char>(title[at] ^ 0x10);
    };
    rows.push_back(sealedRaw);
    // The same sealed entry with its placement bit flipped: the item would land below its whole
    // path instead of under its bare name, with every other check passing.
    Row sealedEntry = sealedRaw;
    sealedEntry.damage = "an entry changed under its seal";
    sealedEntry.what = TItemFault::SealBroken;
    sealedEntry.patch = [](std::string& title) {
        const std::size_t at = EntryOf(title, "C:\\t\\sealed.bin") + 540;
        title[at] = static_cast<char>(title[at] ^ 0x01);
    };
    sealedEntry.words = [](const qvbtest::OpenTitle&) {
        return Fixed("its entry does not match the seal written with it: the entry is damaged");
    };
    rows.push_back(sealedEntry);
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
    if (row.patch) {
        ASSERT_TRUE(title.Write(contents));
        std::string bytes = TitleBytes(title);
        row.patch(bytes);
        qvbtest::WriteHostFile(title.scratch.Host("title.exe"), bytes);
        ASSERT_TRUE(title.container.OpenPackage(title.PackagePath()));
    } else {
        ASSERT_TRUE(title.Open(contents));
    }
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

    ASSERT_EQ(result.count, 4);
    EXPECT_EQ(result.Failed(), 3);
    const std::vector<std::string> names = {"C:\\t\\crc.dat", "C:\\t\\good.txt", "C:\\t\\missing.txt", "C:\\t\\NUL.txt"};
    const std::vector<std::string> reasons = {CrcWords("bytes of the item", FlippedCrc("bytes of the item")),
                                              "came out whole", "has no entry", kDeviceWords};
    for (int i = 0; i < result.count; ++i) {
        if (const TItemResult* failed = result.FailureAt(i)) {
            EXPECT_EQ(failed->name, names[i]);
        }
        EXPECT_EQ(DescribeFailure(qvbtest::FailureOf(result, i)), reasons[i]);
    }
    EXPECT_EQ(qvbtest::ReadHostFile(title.Work("good.txt")), "good");
}

// A member whose name is not its item's, as a flipped byte of the central header's name leaves
// it: nothing is unpacked, neither under the item's name nor under the member's, so no other
// item's file of that name is replaced either.
TEST(FailureReason, AMemberNamedOtherwiseThanItsItemWritesNothing) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    TPackageItem renamed = qvbtest::ZipItem(title.scratch, "C:\\t\\content.dat", "", kTime);
    renamed.payload = qvbtest::ZipPayload(title.scratch, "C:\\t\\con\x92" "ent.dat", "the member's bytes", kTime);
    contents.items = {renamed, qvbtest::ZipItem(title.scratch, "C:\\t\\settings.ini", "[title]", kTime)};
    TPackageItem intoOther = qvbtest::ZipItem(title.scratch, "C:\\t\\other.ini", "", kTime);
    intoOther.payload = qvbtest::ZipPayload(title.scratch, "C:\\t\\settings.ini", "not the settings", kTime);
    contents.items.push_back(intoOther);
    contents.unpackNames = {"C:\\t\\settings.ini", "C:\\t\\content.dat", "C:\\t\\other.ini"};
    ASSERT_TRUE(title.Open(contents));

    const TPassResult result = qvbtest::RunListedPass(title.container);

    ASSERT_EQ(result.count, 3);
    EXPECT_EQ(DescribeFailure(qvbtest::FailureOf(result, 0)), "came out whole");
    EXPECT_EQ(DescribeFailure(qvbtest::FailureOf(result, 1)), "its archive gave no file under the target's name");
    EXPECT_EQ(DescribeFailure(qvbtest::FailureOf(result, 2)), "its archive gave no file under the target's name");
    std::vector<std::string> left;
    for (const auto& file : fs::directory_iterator(title.Work())) left.push_back(file.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(qvbtest::ReadHostFile(title.Work("settings.ini")), "[title]");
}

}  // namespace
