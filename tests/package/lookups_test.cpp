// Reading a package in place: opening it, mapping luggage to its place beside the package,
// finding stored items and listing them by folder. Real packages in real folders.
#include "package/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string_lists.h"
#include "package/file_container.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/records.h"
#include "platform/files.h"
#include "scratch_folder.h"
#include "title_builder.h"

namespace fs = std::filesystem;
using qvbtest::DosTime;
using qvbtest::Luggage;

namespace {

const std::uint32_t kTime = DosTime(2004, 6, 1, 10, 20, 30);

// A build-machine path of exactly length characters ending in "\x.txt".
std::string PathOfLength(std::size_t length) {
    std::string path = "C:\\build\\";
    path += std::string(length - path.size() - 6, 'n');
    return path + "\\x.txt";
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> Strings(const TUSStrings& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.Count(); ++i) v.push_back(list.At(i));
    return v;
}

// A title with a few stored items in nested folders and luggage whose locations exercise every
// rule of the mapping.
class LookupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        contents_ = qvbtest::TitleWithRuntime(title_.scratch, kTime, {
            qvbtest::RawItem("C:\\t\\cover.jpg", kJpeg, kTime),
            qvbtest::RawItem("C:\\t\\a.bmp", "BM", kTime),
            qvbtest::RawItem("C:\\t\\README", "plain", kTime),
            qvbtest::RawItem("C:\\t\\sub\\c.png", "png", kTime),
            qvbtest::RawItem("C:\\t\\sub\\d.dat", "dat", kTime),
            qvbtest::RawItem("C:\\t2\\e.gif", "gif", kTime),
            qvbtest::RawItem("C:\\other\\t\\g.ico", "ico", kTime),
            qvbtest::RawItem("C:\\t.v\\h", "h", kTime),
        });
        TPackageItem renamed = qvbtest::RawItem("C:\\t\\old.txt", "renamed", kTime);
        renamed.altPath = "C:\\t\\new.txt";
        contents_.items.push_back(renamed);
        // Placed below the working folder by a relative altPath; a runtime still reads it in
        // place by its stored path.
        TPackageItem placed = qvbtest::RawItem("C:\\placed\\levels\\map1.txt", "map one", kTime);
        placed.altPath = "levels\\map1.txt";
        contents_.items.push_back(placed);
        contents_.unpackNames = {"C:\\t\\run.exe"};
        contents_.luggageFiles = {
            Luggage("C:\\build\\docs\\readme.txt", "C:\\docs\\readme.txt"),
            Luggage("C:\\build\\short.txt", "ab"),
            Luggage("C:\\build\\nocolon.txt", "C;\\x.txt"),
            Luggage("C:\\build\\slash.txt", "C:/x.txt"),
            Luggage("C:\\build\\root.txt", "Q:\\"),
            Luggage("C:\\build\\digit.txt", "7:\\x.txt"),
            Luggage("C:\\build\\empty.txt", ""),
            Luggage(PathOfLength(259), "C:\\long.txt"),
        };
        contents_.luggageFolders = {
            Luggage("C:\\build\\media\\", "C:\\media\\"),
            Luggage("C:\\build\\", "D:\\whole\\"),
        };
    }

    bool Open() { return title_.Write(contents_) && title_.container.OpenPackage(title_.PackagePath()); }
    TFileContainer& Container() { return title_.container; }
    std::string PackageFolder() const { return title_.scratch.System(); }

    std::string ReadHere(std::uint32_t count) {
        std::string bytes(count, '\0');
        const std::int64_t got = platform::ReadFile(Container().handle, bytes.data(), count);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

    const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF picture" + std::string("\xFF\xD9", 2);
    qvbtest::OpenTitle title_;
    TPackageContents contents_;
};

TEST(PictureNames, TheLastDotDecides) {
    struct Case {
        const char* path;
        bool picture;
    };
    const Case cases[] = {
        {"C:\\a\\b.bmp", true},      {"C:\\a\\b.PNG", true},      {"C:\\a\\b.Ico", true},
        {"C:\\a\\b.pcd", true},      {"C:\\a\\b.dib", true},      {"C:\\a\\b.tif", true},
        {"C:\\a\\b.jpg", false},     {"C:\\a\\b.tiff", false},    {"C:\\a\\b.png.txt", false},
        {"C:\\a\\b.txt.gif", true},  {"C:\\a\\README", false},    {"C:\\a.bmp\\readme", false},
        {"C:\\a\\b.", false},        {"", false},                 {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path == nullptr ? "(null)" : c.path);
        EXPECT_EQ(IsPictureName(c.path), c.picture);
    }
}

TEST_F(LookupsTest, OpenPackageKeepsTheFileOpenAndKnowsItsFolder) {
    ASSERT_TRUE(Open());
    EXPECT_NE(Container().handle, platform::kNoFile);
    EXPECT_EQ(Container().packageFolder, PackageFolder());
    EXPECT_EQ(Container().entries.Count(), static_cast<int>(contents_.items.size()));
    EXPECT_FALSE(fs::exists(title_.Work())) << "opening unpacks nothing";
    EXPECT_TRUE(title_.TempFolderEmpty());

    const platform::FileHandle first = Container().handle;
    EXPECT_FALSE(Container().OpenPackage(title_.PackagePath())) << "one package per container";
    EXPECT_EQ(Container().handle, first);
}

TEST_F(LookupsTest, OpenPackageFailsAndLeavesNoFileOpen) {
    struct Case {
        const char* title;
        bool exists;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"no file", false, ""},
        {"an empty file", true, ""},
        {"an executable without a package", true, "MZ" + std::string(700, '\x90')},
        {"a trailer pointing past the end", true, std::string("MZ\0\0\xFF\xFF\xFF\x7F", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::OpenTitle title;
        if (c.exists) qvbtest::WriteHostFile(title.scratch.Host("title.exe"), c.bytes);
        EXPECT_FALSE(title.container.OpenPackage(title.PackagePath()));
        EXPECT_EQ(title.container.handle, platform::kNoFile);
        EXPECT_TRUE(title.container.packageFolder.empty());
        // Windows refuses to delete a file that is still open.
        if (c.exists) {
            EXPECT_TRUE(platform::DeleteFile(title.PackagePath()));
        }
    }
}

TEST_F(LookupsTest, TheContainerClosesTheOpenedPackageWhenItGoes) {
    ASSERT_TRUE(title_.Write(contents_));
    {
        TFileContainer container(false);
        ASSERT_TRUE(container.OpenPackage(title_.PackagePath()));
    }
    EXPECT_TRUE(platform::DeleteFile(title_.PackagePath()));
}

TEST_F(LookupsTest, FindLuggageMapsBuildPathsBesideThePackage) {
    ASSERT_TRUE(Open());
    const std::string pf = PackageFolder();
    struct Case {
        const char* title;
        const char* name;
        bool isFolder;
        bool found;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"a file whose location is a drive root and a path", "C:\\build\\docs\\readme.txt", false, true,
         pf + "docs\\readme.txt"},
        {"blanks around the name", "   C:\\build\\docs\\readme.txt  ", false, true, pf + "docs\\readme.txt"},
        {"another letter case", "c:\\BUILD\\Docs\\README.TXT", false, true, pf + "docs\\readme.txt"},
        {"a tab is no blank", "\tC:\\build\\docs\\readme.txt", false, false, ""},
        {"a location shorter than 3 characters is appended whole", "C:\\build\\short.txt", false, true, pf + "ab"},
        {"no colon as second character", "C:\\build\\nocolon.txt", false, true, pf + "C;\\x.txt"},
        {"a slash is no backslash", "C:\\build\\slash.txt", false, true, pf + "C:/x.txt"},
        {"a bare drive root is the package folder itself", "C:\\build\\root.txt", false, true, pf},
        {"the first character is not examined", "C:\\build\\digit.txt", false, true, pf + "x.txt"},
        {"an empty location", "C:\\build\\empty.txt", false, true, pf},
        {"a folder name with its backslash is looked up as itself", "C:\\build\\media\\", true, true, pf + "media\\"},
        {"a name in a folder looks up that folder", "C:\\build\\media\\intro.avi", true, true, pf + "media\\"},
        {"without the backslash the last component is a file name", "C:\\build\\media", true, true,
         pf + "whole\\"},
        {"a folder is not a file", "C:\\build\\media\\", false, false, ""},
        {"a file is not a folder", "C:\\build\\docs\\readme.txt", true, false, ""},
        {"a folder name without a drive", "build\\media\\", true, false, ""},
        {"an unknown name", "C:\\build\\other.txt", false, false, ""},
        {"an empty name", "", false, false, ""},
        {"only blanks", "    ", false, false, ""},
        {"a null name", nullptr, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string result = "untouched";
        EXPECT_EQ(Container().FindLuggage(c.name, c.isFolder, result), c.found);
        EXPECT_EQ(result, c.found ? c.result : std::string("untouched"));
    }
}

TEST_F(LookupsTest, FindLuggageTakesNamesUpTo259Characters) {
    ASSERT_TRUE(Open());
    const std::string longest = PathOfLength(259);
    std::string result;
    EXPECT_TRUE(Container().FindLuggage(longest.c_str(), false, result));
    EXPECT_EQ(result, PackageFolder() + "long.txt");

    // Cut to 259 characters, a longer name would be that record's name: it must not match.
    const std::string tooLong = longest + "t";
    result = "untouched";
    EXPECT_FALSE(Container().FindLuggage(tooLong.c_str(), false, result));
    EXPECT_EQ(result, "untouched");
    const std::string padded = "  " + longest + "  ";
    EXPECT_TRUE(Container().FindLuggage(padded.c_str(), false, result)) << "the blanks do not count";
}

TEST_F(LookupsTest, LocateItemLeavesTheFileAtThePayload) {
    ASSERT_TRUE(Open());
    struct Case {
        const char* title;
        const char* name;
        const char* stored;   // what storedName receives
        const char* path;     // the entry's own path
        std::string payload;  // the bytes that follow; for a compressed item its first four
        bool zipped;
    };
    const std::vector<Case> cases = {
        {"a raw picture", "C:\\t\\cover.jpg", "C:\\t\\cover.jpg", "C:\\t\\cover.jpg", kJpeg, false},
        {"blanks and another case", "  c:\\T\\COVER.JPG ", "C:\\t\\cover.jpg", "C:\\t\\cover.jpg", kJpeg, false},
        {"a raw item without an extension", "C:\\t\\README", "C:\\t\\README", "C:\\t\\README", "plain", false},
        {"an item with another name outside the package", "C:\\t\\old.txt", "C:\\t\\new.txt", "C:\\t\\old.txt",
         "renamed", false},
        {"an item placed below the working folder is found by its stored path", "C:\\placed\\levels\\map1.txt",
         "levels\\map1.txt", "C:\\placed\\levels\\map1.txt", "map one", false},
        {"a compressed item is its one-member archive", "C:\\t\\run.exe", "C:\\t\\run.exe", "C:\\t\\run.exe",
         "PK\x03\x04", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string stored;
        ASSERT_TRUE(Container().LocateItem(c.name, false, nullptr, 0, &stored));
        EXPECT_EQ(stored, c.stored);
        const TFileContainerTreeEntry& entry = Container().currentEntry;
        EXPECT_EQ(std::string(entry.path), c.path);
        EXPECT_EQ(Container().currentLength, entry.length);
        EXPECT_EQ(platform::SeekFile(Container().handle, 0, platform::SeekOrigin::Current),
                  static_cast<std::int64_t>(entry.offset) + 4);
        EXPECT_EQ((entry.storage & 1) != 0, c.zipped);
        const std::string bytes = ReadHere(Container().currentLength);
        ASSERT_EQ(bytes.size(), Container().currentLength);
        EXPECT_EQ(c.zipped ? bytes.substr(0, 4) : bytes, c.payload);
    }
}

TEST_F(LookupsTest, LocateItemRefusesWhatIsNotStored) {
    ASSERT_TRUE(Open());
    const std::string tooLong = "C:\\t\\" + std::string(300, 'x');
    struct Case {
        const char* title;
        const char* name;
        bool isFolder;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"a luggage file lies beside the package", "C:\\build\\docs\\readme.txt", false,
         PackageFolder() + "docs\\readme.txt"},
        {"a luggage folder", "C:\\build\\media\\x", true, PackageFolder() + "media\\"},
        {"a name not stored", "C:\\t\\missing.txt", false, "C:\\t\\missing.txt"},
        {"a folder without a list is looked up as a name", "C:\\t\\", true, "C:\\t\\"},
        {"only blanks", "   ", false, "   "},
        {"a name of 260 characters or more", tooLong.c_str(), false, tooLong},
        {"a null name", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string stored = "untouched";
        EXPECT_FALSE(Container().LocateItem(c.name, c.isFolder, nullptr, 0, &stored));
        EXPECT_EQ(stored, c.stored);
    }
}

// The runtime reads an item in place by its record's prefix; one that differs from the entry's
// length (either of them damaged) says nothing trustworthy about where the item ends.
TEST_F(LookupsTest, LocateItemRefusesARecordWhosePrefixDiffersFromItsEntry) {
    ASSERT_TRUE(Open());
    for (const std::int64_t change : {-1, 1, 105}) {
        SCOPED_TRACE(change);
        TFileContainerTreeEntry entry;
        int rank = 0;
        ASSERT_TRUE(Container().entries.FindKey("C:\\t\\README", 0, &entry, &rank));
        ASSERT_EQ(entry.length, 5u);  // "plain"
        entry.length = static_cast<std::uint32_t>(5 + change);
        ASSERT_TRUE(Container().entries.ReplaceAt(rank, entry));
        std::string stored;
        EXPECT_FALSE(Container().LocateItem("C:\\t\\README", false, nullptr, 0, &stored));
        EXPECT_EQ(Container().currentLength, 0u);
        entry.length = 5;
        ASSERT_TRUE(Container().entries.ReplaceAt(rank, entry));
        EXPECT_TRUE(Container().LocateItem("C:\\t\\README", false, nullptr, 0, &stored));
        EXPECT_EQ(Container().currentLength, 5u);
    }
}

TEST_F(LookupsTest, LocateItemNeedsAnOpenPackageButLuggageDoesNot) {
    ASSERT_TRUE(Open());
    TFileContainer& container = Container();
    platform::CloseFile(container.handle);
    container.handle = platform::kNoFile;

    std::string stored;
    EXPECT_FALSE(container.LocateItem("C:\\t\\cover.jpg", false, nullptr, 0, &stored));
    EXPECT_EQ(stored, "C:\\t\\cover.jpg");
    TUSStrings list;
    EXPECT_FALSE(container.LocateItem("C:\\t\\", true, &list, kListBelow, nullptr));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(container.LocateItem("C:\\build\\docs\\readme.txt", false, nullptr, 0, &stored));
    EXPECT_EQ(stored, PackageFolder() + "docs\\readme.txt") << "the luggage mapping needs no open file";
}

TEST_F(LookupsTest, ListingsByFolderAndFilter) {
    ASSERT_TRUE(Open());
    struct Case {
        const char* title;
        const char* folder;
        int filter;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> directlyInT = {"C:\\t\\a.bmp", "C:\\t\\cover.jpg", "C:\\t\\old.txt",
                                                  "C:\\t\\README", "C:\\t\\run.exe"};
    std::vector<std::string> belowT = directlyInT;
    belowT.insert(belowT.end(), {"C:\\t\\sub\\c.png", "C:\\t\\sub\\d.dat"});
    const std::vector<Case> cases = {
        {"every item of the folder and its subfolders", "C:\\t\\", kListBelow, belowT},
        {"the backslash is added", "C:\\t", kListBelow, belowT},
        {"the letter case does not count", "c:\\T\\", kListBelow, belowT},
        {"blanks around the folder", "  C:\\t\\ ", kListBelow, belowT},
        {"only the items directly in the folder", "C:\\t\\", kListDirect, directlyInT},
        {"pictures directly in the folder", "C:\\t\\", kListDirectPictures, {"C:\\t\\a.bmp"}},
        {"pictures in the folder and below", "C:\\t\\", kListPicturesBelow, {"C:\\t\\a.bmp", "C:\\t\\sub\\c.png"}},
        {"another filter value lists like 0", "C:\\t\\", 7, belowT},
        {"a subfolder", "C:\\t\\sub\\", kListDirect, {"C:\\t\\sub\\c.png", "C:\\t\\sub\\d.dat"}},
        {"the key may lie anywhere in the folder", "t\\", kListPicturesBelow,
         {"C:\\other\\t\\g.ico", "C:\\t\\a.bmp", "C:\\t\\sub\\c.png"}},
        {"a dot in a folder makes no picture", "C:\\t.v\\", kListBelow, {"C:\\t.v\\h"}},
        {"with filter 10 a key that is only part of the folder lists nothing", "t\\", kListDirect, {}},
        {"a folder that holds nothing", "C:\\none\\", kListBelow, {}},
        {"a placed item lists under its stored folder", "C:\\placed\\", kListBelow, {"C:\\placed\\levels\\map1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TUSStrings list;
        EXPECT_EQ(Container().LocateItem(c.folder, true, &list, c.filter, nullptr), !c.expected.empty());
        EXPECT_EQ(Sorted(Strings(list)), Sorted(c.expected));
    }
}

TEST_F(LookupsTest, AListingAddsToWhatTheListHolds) {
    ASSERT_TRUE(Open());
    TUSStrings list;
    list.Add("kept");
    EXPECT_TRUE(Container().LocateItem("C:\\none\\", true, &list, kListBelow, nullptr))
        << "true whenever the list holds something afterwards";
    EXPECT_EQ(Strings(list), std::vector<std::string>{"kept"});
    EXPECT_TRUE(Container().LocateItem("C:\\t\\sub\\", true, &list, kListDirect, nullptr));
    EXPECT_EQ(Sorted(Strings(list)), Sorted({"kept", "C:\\t\\sub\\c.png", "C:\\t\\sub\\d.dat"}));

    std::string stored;
    TUSStrings luggageList;
    EXPECT_FALSE(Container().LocateItem("C:\\build\\media\\", true, &luggageList, kListBelow, &stored))
        << "a luggage folder is listed by nothing in the package";
    EXPECT_EQ(stored, PackageFolder() + "media\\");
    EXPECT_EQ(luggageList.Count(), 0);
}

// A package whose raw item's record is damaged after it was written: the prefix or the entry's
// offset send a reader past the file's end.
TEST_F(LookupsTest, ARecordPastTheEndOfTheFileIsNotLocated) {
    ASSERT_TRUE(title_.Write(contents_));
    TFileContainerTreeEntry cover;
    {
        TFileContainer probe(false);
        ASSERT_TRUE(probe.OpenPackage(title_.PackagePath()));
        ASSERT_TRUE(probe.entries.FindKey("C:\\t\\cover.jpg", 0, &cover));
    }
    const std::string original = qvbtest::ReadHostFile(title_.scratch.Host("title.exe"));
    // The directory's copy of the entry starts with its path, which appears nowhere else.
    const std::size_t record = original.rfind(std::string("C:\\t\\cover.jpg") + '\0');
    ASSERT_NE(record, std::string::npos);
    const auto size = static_cast<std::uint32_t>(original.size());

    struct Case {
        const char* title;
        std::size_t at;  // where the u32 goes
        std::uint32_t value;
    };
    const std::vector<Case> cases = {
        {"a prefix announcing one byte more than the file holds", cover.offset, size - cover.offset - 4 + 1},
        {"a prefix announcing 4 GiB", cover.offset, 0xFFFFFFFFu},
        {"an offset within the last three bytes", record + 520, size - 3},
        {"an offset past the end", record + 520, size + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string bytes = original;
        StoreU32(reinterpret_cast<unsigned char*>(bytes.data() + c.at), c.value);
        qvbtest::OpenTitle damaged;
        qvbtest::WriteHostFile(damaged.scratch.Host("title.exe"), bytes);
        ASSERT_TRUE(damaged.container.OpenPackage(damaged.PackagePath()));
        damaged.container.currentLength = 77;
        EXPECT_FALSE(damaged.container.LocateItem("C:\\t\\cover.jpg", false, nullptr, 0, nullptr));
        EXPECT_EQ(damaged.container.currentLength, 0u);
        // The other items are still there.
        EXPECT_TRUE(damaged.container.LocateItem("C:\\t\\README", false, nullptr, 0, nullptr));
        EXPECT_EQ(damaged.container.currentLength, 5u);
    }

    // The exact fit is fine: a payload that ends where the directory begins.
    qvbtest::OpenTitle intact;
    qvbtest::WriteHostFile(intact.scratch.Host("title.exe"), original);
    ASSERT_TRUE(intact.container.OpenPackage(intact.PackagePath()));
    EXPECT_TRUE(intact.container.LocateItem("C:\\t\\cover.jpg", false, nullptr, 0, nullptr));
}

}  // namespace

namespace {

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// The written title's bytes, changed by patch, written back and opened; the records lie in item
// order, README's "plain" right before c.png's record, new.txt's "renamed" the last before the
// directory.
class PatchedLookupsTest : public LookupsTest {
protected:
    bool OpenPatched(void (*patch)(std::string&)) {
        if (!title_.Write(contents_)) return false;
        std::string bytes = qvbtest::ReadHostFile(title_.scratch.Host("title.exe"));
        patch(bytes);
        qvbtest::WriteHostFile(title_.scratch.Host("title.exe"), bytes);
        return Container().OpenPackage(title_.PackagePath());
    }
    // The record of a payload (its prefix), and the entry of a path in the directory.
    static std::size_t RecordOf(const std::string& bytes, const std::string& payload) { return bytes.find(payload) - 4; }
    static std::size_t EntryOf(const std::string& bytes, const std::string& path) {
        return bytes.rfind(path + std::string(1, '\0'));
    }
};

TEST_F(PatchedLookupsTest, LocateItemRefusesARecordThatReachesIntoTheNextRecord) {
    // Prefix and entry agree on 10 bytes: "plain", then c.png's prefix and a byte of its payload.
    ASSERT_TRUE(OpenPatched([](std::string& bytes) {
        PutLe32(bytes, RecordOf(bytes, "plain"), 10);
        PutLe32(bytes, EntryOf(bytes, "C:\\t\\README") + 524, 10);
    }));
    std::string stored;
    EXPECT_FALSE(Container().LocateItem("C:\\t\\README", false, nullptr, 0, &stored));
    EXPECT_EQ(Container().currentLength, 0u);
    // Which of the two is damaged cannot be told: c.png's record is overlapped as well. Records
    // that overlap nothing are located as before.
    EXPECT_FALSE(Container().LocateItem("C:\\t\\sub\\c.png", false, nullptr, 0, &stored));
    EXPECT_TRUE(Container().LocateItem("C:\\t\\a.bmp", false, nullptr, 0, &stored));
}

TEST_F(PatchedLookupsTest, LocateItemRefusesARecordThatReachesIntoTheDirectory) {
    ASSERT_TRUE(OpenPatched([](std::string& bytes) {
        PutLe32(bytes, RecordOf(bytes, "renamed"), 7 + 3);
        PutLe32(bytes, EntryOf(bytes, "C:\\t\\old.txt") + 524, 7 + 3);
    }));
    std::string stored;
    EXPECT_FALSE(Container().LocateItem("C:\\t\\old.txt", false, nullptr, 0, &stored));
    EXPECT_EQ(Container().currentLength, 0u);
}

TEST_F(PatchedLookupsTest, ASealedEntryIsLocatedOnlyWhileItMatchesItsSeal) {
    contents_.sealEntries = true;
    // README's placement bit: nothing else of the entry or the record changes.
    ASSERT_TRUE(OpenPatched([](std::string& bytes) {
        const std::size_t at = EntryOf(bytes, "C:\\t\\README") + 540;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    }));
    std::string stored;
    EXPECT_FALSE(Container().LocateItem("C:\\t\\README", false, nullptr, 0, &stored));
    EXPECT_TRUE(Container().LocateItem("C:\\t\\a.bmp", false, nullptr, 0, &stored));
    EXPECT_EQ(Container().currentEntry.seal.state, TEntrySeal::State::Sound);
    EXPECT_EQ(Container().currentEntry.seal.payloadCrc, 0x8BFB0255u) << "zlib.crc32(b'BM')";
}

TEST_F(PatchedLookupsTest, ReadItemRefusesSealedBytesThatChanged) {
    contents_.sealEntries = true;
    contents_.programImage = qvbtest::FakeProgramImage();
    ASSERT_TRUE(OpenPatched([](std::string& bytes) {
        const std::size_t at = RecordOf(bytes, "plain") + 4 + 2;
        bytes[at] = 'A';  // "plAin"
    }));
    TPackageReader reader;
    ASSERT_TRUE(reader.Open(title_.PackagePath()));
    std::string item;
    EXPECT_FALSE(reader.ReadItem("C:\\t\\README", item));
    EXPECT_TRUE(reader.ReadItem("C:\\t\\a.bmp", item));
    EXPECT_EQ(item, "BM");
    // Located and read as they are, with the seal's CRC to check them by.
    std::uint32_t length = 0;
    TFileContainerTreeEntry entry;
    ASSERT_TRUE(reader.Locate("C:\\t\\README", length, entry));
    std::string bytes(length, '\0');
    EXPECT_EQ(reader.Read(bytes.data(), length), 5);
    EXPECT_EQ(bytes, "plAin");
    EXPECT_EQ(entry.seal.payloadCrc, 0x192062CFu) << "zlib.crc32(b'plain')";
}
