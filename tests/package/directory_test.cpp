// The package writer and the directory reader against each other, on real files: what the
// writer lays out byte by byte, what the reader makes of it, and what the reader refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "package/directory.h"
#include "package/file_container.h"
#include "package/package_writer.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "scratch_folder.h"
#include "tree_check.h"

namespace {

using qvbtest::ReadHostFile;
using qvbtest::ScratchFolder;
using qvbtest::WriteHostFile;

std::string U32(std::uint32_t v) {
    unsigned char b[4];
    StoreU32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

std::string Str(const std::string& text) {
    unsigned char b[2];
    StoreU16(b, static_cast<std::uint16_t>(text.size()));
    return std::string(reinterpret_cast<const char*>(b), 2) + text;
}

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    return LoadU32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

TLuggageInfo Luggage(const char* path, const char* location) {
    TLuggageInfo info;
    SetRecordText(info.path, path);
    SetRecordText(info.location, location);
    return info;
}

TFileContainerTreeEntry EntryNamed(const char* path) {
    TFileContainerTreeEntry entry;
    SetRecordText(entry.path, path);
    return entry;
}

// A title as the build step would pack it: compressed items in the unpack list, a raw picture
// outside it, luggage beside the package. Items are given out of key order on purpose.
TPackageContents SampleTitle() {
    TPackageContents title;
    title.programImage = "MZ" + std::string(1000, '\x90');
    title.packageFlags = 0;
    title.runtimePath = "C:\\Build\\Title\\runtime.exe";
    title.contentPath = "C:\\Build\\Title\\content.dat";
    title.unpackNames = {"C:\\Build\\Title\\runtime.exe", "C:\\Build\\Title\\support.dll",
                         "C:\\Build\\Title\\content.dat"};
    title.items = {
        {"C:\\Build\\Title\\support.dll", "", "PK-support", 1, 1, 0x5A216B40, 0},
        {"C:\\Build\\Title\\runtime.exe", "", "PK-runtime-archive", 1, 1, 0x5A216B41, 0},
        {"C:\\Build\\Title\\content.dat", "", std::string("PK\0\x01zip", 7), 1, 1, 0x5A216B42, 0},
        {"C:\\Build\\Title\\cover.jpg", "", "\xFF\xD8\xFF\xE0jpeg", 0, 0, 0x4F8C2C10, kDefaultAuxValue},
    };
    title.luggageFiles = {Luggage("C:\\Build\\Title\\video\\b.avi", "D:\\video\\b.avi"),
                          Luggage("C:\\Build\\Title\\video\\a.avi", "D:\\video\\a.avi")};
    title.luggageFolders = {Luggage("C:\\Build\\Title\\video\\", "D:\\video\\")};
    return title;
}

class Directory : public testing::Test {
protected:
    std::string Write(const TPackageContents& contents, const std::string& name = "title.exe") {
        const std::string path = scratch_.System(name);
        EXPECT_TRUE(WritePackageFile(path, contents));
        return path;
    }

    std::string WriteBytes(const std::string& bytes, const std::string& name = "crafted.exe") {
        WriteHostFile(scratch_.Host(name), bytes);
        return scratch_.System(name);
    }

    // Opens path into the container, which then owns the handle.
    static void Open(TFileContainer& container, const std::string& path) {
        container.handle = platform::OpenFile(path, platform::OpenMode::Read);
        ASSERT_NE(container.handle, platform::kNoFile) << path;
        container.ownsHandle = true;
    }

    // Loads the directory of the package open in container from the block of bytes, as a
    // tool does that read it already: the block from where its trailer points to the trailer,
    // in pages that the loader gives back as it decodes them. A file without such a block is
    // read as ReadDirectory reads it.
    static bool LoadHeld(TFileContainer& container, const std::string& bytes, bool checkSeals = true) {
        if (bytes.size() < 4) return container.Load(container.handle, nullptr);
        const std::uint32_t offset = U32At(bytes, bytes.size() - 4);
        if (offset >= bytes.size() - 4) return container.Load(container.handle, nullptr);
        platform::PageBuffer pages;
        const std::size_t size = bytes.size() - 4 - offset;
        EXPECT_TRUE(pages.Allocate(size));
        std::memcpy(pages.Data(), bytes.data() + offset, size);
        TStoredDirectory stored{offset, pages.Data(), size, &pages};
        stored.checkSeals = checkSeals;
        return container.Load(container.handle, &stored);
    }

    static std::vector<std::string> EntryPaths(TFileContainer& container) {
        std::vector<std::string> paths;
        for (int rank = 0; rank < container.entries.Count(); ++rank) {
            TFileContainerTreeEntry entry;
            EXPECT_TRUE(container.entries.GetAt(rank, &entry));
            paths.push_back(entry.path);
        }
        return paths;
    }

    ScratchFolder scratch_;
};

// A reader that shows no seals loads the same entries without checking them: each seal stays
// None, where the usual load finds every one sound with its payload's CRC.
TEST_F(Directory, LoadWithoutSealsLeavesEveryOtherFieldAsTheUsualLoad) {
    TPackageContents title = SampleTitle();
    title.sealEntries = true;
    const std::string path = Write(title);
    const std::string bytes = ReadHostFile(scratch_.Host("title.exe"));
    TFileContainer usual(false), unsealed(false);
    Open(usual, path);
    Open(unsealed, path);
    ASSERT_TRUE(LoadHeld(usual, bytes));
    ASSERT_TRUE(LoadHeld(unsealed, bytes, false));
    ASSERT_EQ(usual.entries.Count(), static_cast<int>(title.items.size()));
    ASSERT_EQ(unsealed.entries.Count(), usual.entries.Count());
    for (int rank = 0; rank < usual.entries.Count(); ++rank) {
        TFileContainerTreeEntry sealed, bare;
        ASSERT_TRUE(usual.entries.GetAt(rank, &sealed));
        ASSERT_TRUE(unsealed.entries.GetAt(rank, &bare));
        SCOPED_TRACE(sealed.path);
        EXPECT_EQ(sealed.seal.state, TEntrySeal::State::Sound);
        EXPECT_EQ(bare.seal.state, TEntrySeal::State::None);
        EXPECT_EQ(bare.seal.payloadCrc, 0u);
        // The payload's CRC, as zlib computes it, is what the usual load found in the seal.
        const auto item = std::find_if(title.items.begin(), title.items.end(),
                                       [&](const TPackageItem& i) { return i.path == sealed.path; });
        ASSERT_NE(item, title.items.end());
        EXPECT_EQ(sealed.seal.payloadCrc,
                  static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(item->payload.data()),
                                                   static_cast<uInt>(item->payload.size()))));
        bare.seal = sealed.seal;
        unsigned char a[TFileContainerTreeEntry::kStoredSize], b[TFileContainerTreeEntry::kStoredSize];
        sealed.Encode(a);
        bare.Encode(b);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    }
    EXPECT_EQ(unsealed.unpackList.Count(), usual.unpackList.Count());
}

TEST_F(Directory, WriterLaysOutImageItemsDirectoryAndTrailer) {
    TPackageContents title;
    title.programImage = "IMG";
    title.packageFlags = 0x5C;
    title.runtimePath = "C:\\r.exe";
    title.contentPath = "";
    title.unpackNames = {"C:\\r.exe"};
    title.items = {{"C:\\z.bin", "", "zz", 0, 0, 7, kDefaultAuxValue}, {"C:\\r.exe", "D:\\alt", "abc", 1, 1, 9, 0}};
    title.luggageFiles = {Luggage("C:\\f", "D:\\f")};
    std::string bytes;
    ASSERT_TRUE(BuildPackage(title, bytes));

    // Items in the given order, each a u32 length and its bytes, right behind the image.
    std::string expected = "IMG" + U32(2) + "zz" + U32(3) + "abc";
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(expected.size());
    expected += U32(666999) + "\x5C" + Str("C:\\r.exe") + Str("") + U32(1) + Str("C:\\r.exe") + U32(2);
    // Entries sorted by key: C:\r.exe before C:\z.bin.
    unsigned char record[TFileContainerTreeEntry::kStoredSize];
    TFileContainerTreeEntry r;
    SetRecordText(r.path, "C:\\r.exe");
    SetRecordText(r.altPath, "D:\\alt");
    r.offset = 3 + 4 + 2;
    r.length = 3;
    r.auxValue = 0;
    r.placement = 1;
    r.storage = 1;
    r.fileTime = 9;
    r.Encode(record);
    expected.append(reinterpret_cast<const char*>(record), sizeof record);
    TFileContainerTreeEntry z;
    SetRecordText(z.path, "C:\\z.bin");
    z.offset = 3;
    z.length = 2;
    z.fileTime = 7;
    z.Encode(record);
    expected.append(reinterpret_cast<const char*>(record), sizeof record);
    unsigned char luggage[TLuggageInfo::kStoredSize];
    title.luggageFiles[0].Encode(luggage);
    expected += U32(1) + std::string(reinterpret_cast<const char*>(luggage), sizeof luggage) + U32(0);
    expected += U32(directoryAt);
    EXPECT_EQ(bytes, expected);
}

TEST_F(Directory, WriterSortsEachListCaseInsensitivelyKeepingEqualKeysInOrder) {
    TPackageContents title;
    title.items = {{"c:\\B", "", "1", 0, 0, 0, 0}, {"C:\\a", "", "2", 0, 0, 0, 0}, {"C:\\b", "", "3", 0, 0, 0, 0}};
    title.luggageFolders = {Luggage("C:\\Y\\", "1"), Luggage("c:\\x\\", "2")};
    std::string bytes;
    ASSERT_TRUE(BuildPackage(title, bytes));
    const std::size_t d = U32At(bytes, bytes.size() - 4);
    const std::size_t entriesAt = d + 4 + 1 + 2 + 2 + 4 + 4;
    ASSERT_EQ(U32At(bytes, entriesAt - 4), 3u);
    EXPECT_STREQ(bytes.c_str() + entriesAt, "C:\\a");
    EXPECT_STREQ(bytes.c_str() + entriesAt + 549, "c:\\B");
    EXPECT_STREQ(bytes.c_str() + entriesAt + 2 * 549, "C:\\b");
    const std::size_t foldersAt = entriesAt + 3 * 549 + 4 + 4;
    EXPECT_STREQ(bytes.c_str() + foldersAt, "c:\\x\\");
    EXPECT_STREQ(bytes.c_str() + foldersAt + 520, "C:\\Y\\");
}

// The stored order is one fixed order, not the system's: A-Z fold to a-z, and every byte is
// then an unsigned value, so cp1252 letters such as Ä (0xC4) and ä (0xE4) come after z and
// stay apart, on every build.
TEST_F(Directory, WriterOrdersKeysByFoldedAsciiAndByteValue) {
    TPackageContents title;
    const char* given[] = {"C:\\\xE4rger", "C:\\\xC4rger", "C:\\Zebra", "C:\\apfel", "C:\\_tmp", "C:\\\xDF", "C:\\Apfel"};
    for (const char* key : given) title.items.push_back({key, "", "x", 0, 0, 0, 0});
    std::string bytes;
    ASSERT_TRUE(BuildPackage(title, bytes));
    const std::size_t d = U32At(bytes, bytes.size() - 4);
    const std::size_t entriesAt = d + 4 + 1 + 2 + 2 + 4 + 4;
    ASSERT_EQ(U32At(bytes, entriesAt - 4), 7u);
    const char* expected[] = {"C:\\_tmp", "C:\\apfel", "C:\\Apfel", "C:\\Zebra", "C:\\\xC4rger", "C:\\\xDF",
                              "C:\\\xE4rger"};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_STREQ(bytes.c_str() + entriesAt + i * 549, expected[i]) << i;
}

TEST_F(Directory, WriterRefusesWhatTheFormatCannotHold) {
    const struct {
        const char* name;
        void (*spoil)(TPackageContents&);
    } cases[] = {
        {"item path of 260 characters", [](TPackageContents& t) { t.items[0].path = std::string(260, 'p'); }},
        {"alternative path of 260 characters", [](TPackageContents& t) { t.items[0].altPath = std::string(260, 'a'); }},
        {"NUL inside an item path", [](TPackageContents& t) { t.items[0].path = std::string("C:\\a\0b", 6); }},
        {"runtime path over 65535 bytes", [](TPackageContents& t) { t.runtimePath = std::string(65536, 'r'); }},
        {"NUL inside the content path", [](TPackageContents& t) { t.contentPath = std::string("c\0d", 3); }},
        {"unpack name over 65535 bytes", [](TPackageContents& t) { t.unpackNames.push_back(std::string(65536, 'u')); }},
        {"luggage path without a NUL",
         [](TPackageContents& t) { std::memset(t.luggageFiles[0].path, 'x', kRecordTextSize); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPackageContents title = SampleTitle();
        c.spoil(title);
        std::string bytes = "untouched";
        EXPECT_FALSE(BuildPackage(title, bytes));
        EXPECT_EQ(bytes, "untouched");
        EXPECT_FALSE(WritePackageFile(scratch_.System("refused.exe"), title));
        EXPECT_FALSE(std::filesystem::exists(scratch_.Host("refused.exe")));
    }
    TPackageContents longest = SampleTitle();
    longest.items[0].path = std::string(259, 'p');
    longest.runtimePath = std::string(65535, 'r');
    std::string bytes;
    EXPECT_TRUE(BuildPackage(longest, bytes));
}

TEST_F(Directory, ReadsBackEverythingTheWriterStored) {
    const TPackageContents title = SampleTitle();
    const std::string path = Write(title);
    const std::string file = ReadHostFile(scratch_.Host("title.exe"));

    TFileContainer container(false);
    Open(container, path);
    ASSERT_TRUE(container.ReadDirectory());
    EXPECT_EQ(container.directoryOffset, U32At(file, file.size() - 4));
    EXPECT_EQ(container.packageFlags, 0);
    EXPECT_EQ(container.runtimePath, title.runtimePath);
    EXPECT_EQ(container.contentPath, title.contentPath);
    ASSERT_EQ(container.unpackList.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(container.unpackList.At(i), title.unpackNames[static_cast<std::size_t>(i)]);

    EXPECT_EQ(EntryPaths(container),
              (std::vector<std::string>{"C:\\Build\\Title\\content.dat", "C:\\Build\\Title\\cover.jpg",
                                        "C:\\Build\\Title\\runtime.exe", "C:\\Build\\Title\\support.dll"}));
    for (const TPackageItem& item : title.items) {
        SCOPED_TRACE(item.path);
        TFileContainerTreeEntry entry;
        // Found case-insensitively, whatever the letter case of the request.
        std::string request = item.path;
        for (char& c : request) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        ASSERT_TRUE(container.entries.FindKey(request.c_str(), 0, &entry, nullptr));
        EXPECT_EQ(entry.path, item.path);
        EXPECT_EQ(entry.length, item.payload.size());
        EXPECT_EQ(entry.placement, item.placement);
        EXPECT_EQ(entry.storage, item.storage);
        EXPECT_EQ(entry.fileTime, item.fileTime);
        EXPECT_EQ(entry.auxValue, item.auxValue);
        EXPECT_EQ(entry.reserved1, 0u);
        EXPECT_EQ(entry.reserved2, 0u);
        // The record at the entry's offset: the length prefix, then the payload.
        EXPECT_EQ(U32At(file, entry.offset), entry.length);
        EXPECT_EQ(file.substr(entry.offset + 4, entry.length), item.payload);
    }

    TLuggageInfo info;
    ASSERT_EQ(container.luggageFiles.Count(), 2);
    ASSERT_TRUE(container.luggageFiles.GetAt(0, &info));
    EXPECT_STREQ(info.path, "C:\\Build\\Title\\video\\a.avi");
    EXPECT_STREQ(info.location, "D:\\video\\a.avi");
    ASSERT_EQ(container.luggageFolders.Count(), 1);
    ASSERT_TRUE(container.luggageFolders.GetAt(0, &info));
    EXPECT_STREQ(info.location, "D:\\video\\");

    // The position is left behind the last luggage folder: the trailer comes next.
    unsigned char trailer[4];
    ASSERT_EQ(platform::ReadFile(container.handle, trailer, 4), 4);
    EXPECT_EQ(LoadU32(trailer), container.directoryOffset);
}

TEST_F(Directory, EdgeCasesOfTheDirectoryContent) {
    const struct {
        const char* name;
        TPackageContents title;
        std::vector<std::string> unpackList;  // expected, after "kept" was there before
        std::vector<std::string> entries;
    } cases[] = {
        {"all four counts zero", {}, {"kept"}, {}},
        {"a name twice is held once, another case is another name",
         {"", 0, "", "", {"C:\\a", "C:\\a", "C:\\A", "kept"}, {}, {}, {}},
         {"kept", "C:\\a", "C:\\A"},
         {}},
        {"paths differing in case are both kept",
         {"", 0, "", "", {}, {{"C:\\Pic.jpg", "", "1", 0, 0, 0, 0}, {"c:\\pic.JPG", "", "2", 0, 0, 0, 0}}, {}, {}},
         {"kept"},
         {"C:\\Pic.jpg", "c:\\pic.JPG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.title);
        TFileContainer container(false);
        container.unpackList.Add("kept");
        Open(container, path);
        ASSERT_TRUE(container.ReadDirectory());
        std::vector<std::string> names;
        for (int i = 0; i < container.unpackList.Count(); ++i) names.push_back(container.unpackList.At(i));
        EXPECT_EQ(names, c.unpackList);
        EXPECT_EQ(container.entries.Count(), static_cast<int>(c.entries.size()));
        for (const std::string& entry : c.entries) {
            TFileContainerTreeEntry found;
            EXPECT_TRUE(container.entries.FindKey(entry.c_str(), 0, &found, nullptr)) << entry;
        }
        EXPECT_EQ(container.luggageFiles.Count(), 0);
        EXPECT_EQ(container.luggageFolders.Count(), 0);
        EXPECT_TRUE(container.runtimePath.empty());
    }
}

TEST_F(Directory, EmptyStringsCostTheirLengthOnly) {
    TPackageContents title;
    title.unpackNames = {""};
    std::string bytes;
    ASSERT_TRUE(BuildPackage(title, bytes));
    // magic, flags, two empty strings, count 1, one empty name, three zero counts, trailer.
    EXPECT_EQ(bytes.size(), 4u + 1 + 2 + 2 + 4 + 2 + 12 + 4);
    const std::string path = WriteBytes(bytes);
    TFileContainer container(false);
    Open(container, path);
    ASSERT_TRUE(container.ReadDirectory());
    ASSERT_EQ(container.unpackList.Count(), 1);
    EXPECT_EQ(container.unpackList.At(0), "");
}

TEST_F(Directory, SecondReadReplacesTreesAndStringsButKeepsTheUnpackList) {
    TFileContainer container(false);
    Open(container, Write(SampleTitle()));
    ASSERT_TRUE(container.ReadDirectory());
    TPackageContents other;
    other.runtimePath = "C:\\other.exe";
    other.unpackNames = {"C:\\Build\\Title\\runtime.exe", "C:\\new"};
    other.items = {{"C:\\new", "", "n", 0, 0, 0, 0}};
    const std::string second = Write(other, "other.exe");
    platform::CloseFile(container.handle);
    Open(container, second);
    ASSERT_TRUE(container.ReadDirectory());
    EXPECT_EQ(container.runtimePath, "C:\\other.exe");
    EXPECT_EQ(container.contentPath, "");
    EXPECT_EQ(EntryPaths(container), std::vector<std::string>{"C:\\new"});
    EXPECT_EQ(container.luggageFiles.Count(), 0);
    ASSERT_EQ(container.unpackList.Count(), 4);
    EXPECT_EQ(container.unpackList.At(3), "C:\\new");
}

// Where the fields of SampleTitle's directory sit, to spoil them one by one.
struct SampleLayout {
    explicit SampleLayout(const std::string& bytes) {
        const TPackageContents title = SampleTitle();
        directory = U32At(bytes, bytes.size() - 4);
        runtimeLength = directory + 5;
        contentLength = runtimeLength + 2 + title.runtimePath.size();
        unpackCount = contentLength + 2 + title.contentPath.size();
        firstName = unpackCount + 4;
        entryCount = firstName;
        for (const std::string& name : title.unpackNames) entryCount += 2 + name.size();
        firstEntry = entryCount + 4;
        fileCount = firstEntry + title.items.size() * 549;
        folderCount = fileCount + 4 + title.luggageFiles.size() * 520;
        trailer = bytes.size() - 4;
    }
    std::size_t directory, runtimeLength, contentLength, unpackCount, firstName, entryCount, firstEntry, fileCount,
        folderCount, trailer;
};

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) { bytes.replace(at, 4, U32(value)); }
void PutU16(std::string& bytes, std::size_t at, std::uint16_t value) {
    unsigned char b[2];
    StoreU16(b, value);
    bytes.replace(at, 2, reinterpret_cast<const char*>(b), 2);
}

TEST_F(Directory, RefusesDirectoriesThatDoNotFitTheFileAndChangesNothing) {
    std::string good;
    ASSERT_TRUE(BuildPackage(SampleTitle(), good));
    const SampleLayout at(good);
    const std::uint32_t d = static_cast<std::uint32_t>(at.directory);

    const struct {
        const char* name;
        std::string (*spoil)(std::string bytes, const SampleLayout& at);
        std::uint32_t directoryOffset;  // what the trailer said
    } cases[] = {
        {"empty file", [](std::string, const SampleLayout&) { return std::string(); }, 0},
        {"three bytes", [](std::string, const SampleLayout&) { return std::string("abc"); }, 0},
        {"no package behind the image",
         [](std::string, const SampleLayout&) { return "MZ" + std::string(100, 'x') + U32(10); }, 10},
        {"trailer beyond the end",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.trailer, static_cast<std::uint32_t>(b.size() + 9)); return b; },
         static_cast<std::uint32_t>(good.size() + 9)},
        {"trailer pointing at itself",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.trailer, static_cast<std::uint32_t>(at.trailer)); return b; },
         static_cast<std::uint32_t>(at.trailer)},
        {"magic straddling the trailer",
         [](std::string b, const SampleLayout& at) {
             const std::size_t t = at.trailer;
             b.replace(t - 2, 2, U32(666999).substr(0, 2));
             PutU32(b, t, static_cast<std::uint32_t>(t - 2));
             return b;
         },
         static_cast<std::uint32_t>(at.trailer - 2)},
        {"wrong magic", [](std::string b, const SampleLayout& at) { PutU32(b, at.directory, 666998); return b; }, d},
        {"directory ends after its magic",
         [](std::string b, const SampleLayout& at) { return b.substr(0, at.directory + 4) + U32(static_cast<std::uint32_t>(at.directory)); },
         d},
        {"runtime path running past the trailer",
         [](std::string b, const SampleLayout& at) { PutU16(b, at.runtimeLength, 0xFFFF); return b; }, d},
        {"content path running past the trailer",
         [](std::string b, const SampleLayout& at) {
             PutU16(b, at.contentLength, static_cast<std::uint16_t>(at.trailer - at.contentLength - 1));
             return b;
         },
         d},
        {"unpack count of 2^32 - 1",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.unpackCount, 0xFFFFFFFF); return b; }, d},
        {"unpack count one too many, the extra name made of the entry count",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.unpackCount, 4); PutU16(b, at.entryCount, 60000); return b; },
         d},
        {"entry count whose bytes overflow 32 bits",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.entryCount, 0xFFFFFFFF); return b; }, d},
        {"entry count of 7823451 (549 x it wraps to a small number in 32 bits)",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.entryCount, 7823451); return b; }, d},
        {"luggage file count one too many",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.fileCount, 4); return b; }, d},
        {"luggage folder count one too many",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.folderCount, 2); return b; }, d},
        {"last luggage folder cut short",
         [](std::string b, const SampleLayout& at) {
             return b.substr(0, at.trailer - 1) + U32(static_cast<std::uint32_t>(at.directory));
         },
         d},
        {"folder count missing",
         [](std::string b, const SampleLayout& at) {
             return b.substr(0, at.folderCount + 2) + U32(static_cast<std::uint32_t>(at.directory));
         },
         d},
        {"entry list ending 100 bytes into its second record",
         [](std::string b, const SampleLayout& at) {
             return b.substr(0, at.firstEntry + 549 + 100) + U32(static_cast<std::uint32_t>(at.directory));
         },
         d},
        {"entry count one too many, the luggage taken for entries",
         [](std::string b, const SampleLayout& at) { PutU32(b, at.entryCount, 5); return b; }, d},
    };
    // Read from the file, and from a block the caller read before (qvbpack's way).
    for (const bool held : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (held ? ", from a block read before" : ", from the file"));
        const std::string bytes = c.spoil(good, at);
        const std::string path = WriteBytes(bytes);
        TFileContainer container(false);
        container.runtimePath = "old runtime";
        container.contentPath = "old content";
        container.packageFlags = 3;
        container.unpackList.Add("old name");
        container.entries.Insert(EntryNamed("old entry"), 0, nullptr);
        container.luggageFiles.Insert(Luggage("old file", "D:\\old"), 0, nullptr);
        container.directoryOffset = 0xDEADBEEF;
        Open(container, path);
        EXPECT_FALSE(held ? LoadHeld(container, bytes) : container.ReadDirectory());
        EXPECT_EQ(container.directoryOffset, c.directoryOffset);
        EXPECT_EQ(container.runtimePath, "old runtime");
        EXPECT_EQ(container.contentPath, "old content");
        EXPECT_EQ(container.packageFlags, 3);
        ASSERT_EQ(container.unpackList.Count(), 1);
        EXPECT_EQ(container.unpackList.At(0), "old name");
        ASSERT_EQ(container.entries.Count(), 1);
        EXPECT_TRUE(container.entries.FindKey("old entry", 0, nullptr, nullptr));
        EXPECT_EQ(container.luggageFiles.Count(), 1);
        EXPECT_EQ(container.luggageFolders.Count(), 0);
    }
}

TEST_F(Directory, ToleratesWhatTheReaderCanStillMakeSenseOf) {
    std::string good;
    ASSERT_TRUE(BuildPackage(SampleTitle(), good));
    const SampleLayout at(good);
    const struct {
        const char* name;
        std::string (*spoil)(std::string bytes, const SampleLayout& at);
        void (*check)(TFileContainer& container);
    } cases[] = {
        {"bytes between the last luggage folder and the trailer",
         [](std::string b, const SampleLayout& at) { return b.insert(at.trailer, "leftover"); },
         [](TFileContainer& c) { EXPECT_EQ(c.luggageFolders.Count(), 1); }},
        {"a path field without a NUL is taken as 259 characters",
         [](std::string b, const SampleLayout& at) { return b.replace(at.firstEntry, 260, std::string(260, 'Q')); },
         [](TFileContainer& c) {
             TFileContainerTreeEntry e;
             ASSERT_TRUE(c.entries.FindKey(std::string(259, 'q').c_str(), 0, &e, nullptr));
             EXPECT_EQ(std::string(e.altPath), "");
         }},
        {"an entry whose record lies outside the file still loads",
         [](std::string b, const SampleLayout& at) {
             PutU32(b, at.firstEntry + 520, 0xFFFFFFF0);
             PutU32(b, at.firstEntry + 524, 0xFFFFFFFF);
             return b;
         },
         [](TFileContainer& c) {
             TFileContainerTreeEntry e;
             ASSERT_TRUE(c.entries.GetAt(0, &e));
             EXPECT_EQ(e.offset, 0xFFFFFFF0u);
             EXPECT_EQ(e.length, 0xFFFFFFFFu);
             EXPECT_EQ(c.entries.Count(), 4);
         }},
        {"a NUL inside a stored string ends its text",
         [](std::string b, const SampleLayout& at) { b[at.runtimeLength + 2 + 2] = '\0'; return b; },
         [](TFileContainer& c) { EXPECT_EQ(c.runtimePath, "C:"); }},
    };
    for (const bool held : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (held ? ", from a block read before" : ", from the file"));
        TFileContainer container(false);
        const std::string bytes = c.spoil(good, at);
        Open(container, WriteBytes(bytes));
        ASSERT_TRUE(held ? LoadHeld(container, bytes) : container.ReadDirectory());
        c.check(container);
    }
}

// A directory put together byte by byte, larger than the loader reads at once: 30,000 unpack
// names (390 KB, one of them the longest a string can be), 3,000 entries in key order, one of
// them with a path of the full 259 characters, or one whose path field has no NUL at all. Each
// name, entry and the tree must come out as the bytes say, from the file and from a held block.
TEST_F(Directory, LoadsLongListsAsTheirBytesSay) {
    constexpr int kNames = 30000;
    constexpr int kLongName = 20000;  // where the 65535-byte name stands
    constexpr std::uint32_t kEntries = 3000;
    constexpr std::uint32_t kFullPath = 1500;
    const auto nameAt = [](int i) {
        if (i == kLongName) return std::string(65535, 'L');
        char name[32];
        std::snprintf(name, sizeof name, "C:\\n\\%06d", i);
        return std::string(name);
    };
    const auto pathAt = [](std::uint32_t i) {
        char path[32];
        std::snprintf(path, sizeof path, "C:\\e\\%06u", i);
        // "C:\e\001500zzz...": after 001500, before 001501.
        return i == kFullPath ? std::string(path) + std::string(259 - 11, 'z') : std::string(path);
    };
    for (const bool unterminated : {false, true}) {
        std::string bytes = "MZ" + std::string(98, '\x90');
        const std::uint32_t directory = static_cast<std::uint32_t>(bytes.size());
        bytes += U32(666999) + std::string(1, '\x07') + Str("C:\\r.exe") + Str("");
        bytes += U32(kNames);
        for (int i = 0; i < kNames; ++i) bytes += Str(nameAt(i));
        bytes += U32(kEntries);
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            std::string entry(549, '\0');
            const std::string path = pathAt(i);
            entry.replace(0, path.size(), path);
            // The last entry's path field full to its end, without a NUL: cut at 259.
            if (unterminated && i == kEntries - 1) entry.replace(0, 260, "C:\\f" + std::string(256, 'q'));
            entry.replace(520, 4, U32(100 + i));
            entry.replace(524, 4, U32(i));
            entry.replace(536, 4, U32(4000000));
            entry[544] = static_cast<char>(i % 2);
            entry.replace(545, 4, U32(0x5A216B40 + i));
            bytes += entry;
        }
        std::string luggage(520, '\0');
        luggage.replace(0, 9, "C:\\v\\a.avi");
        luggage.replace(260, 9, "D:\\v\\a.avi");
        bytes += U32(1) + luggage + U32(0) + U32(directory);

        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(unterminated ? "last path without NUL" : "every path ended by its NUL") +
                         (held ? ", from a block read before" : ", from the file"));
            TFileContainer container(false);
            Open(container, WriteBytes(bytes));
            ASSERT_TRUE(held ? LoadHeld(container, bytes) : container.ReadDirectory());
            EXPECT_EQ(container.directoryOffset, directory);
            EXPECT_EQ(container.packageFlags, 7);
            EXPECT_EQ(container.runtimePath, "C:\\r.exe");
            ASSERT_EQ(container.unpackList.Count(), kNames);
            for (int i = 0; i < kNames; ++i) ASSERT_EQ(container.unpackList.At(i), nameAt(i)) << i;

            ASSERT_EQ(container.entries.Count(), static_cast<int>(kEntries));
            MTREE<TFileContainerTreeEntry> inserted;  // what inserting them in file order makes
            for (std::uint32_t i = 0; i < kEntries; ++i) {
                TFileContainerTreeEntry entry;
                ASSERT_TRUE(container.entries.GetAt(static_cast<int>(i), &entry));
                const std::string path = unterminated && i == kEntries - 1 ? "C:\\f" + std::string(255, 'q') : pathAt(i);
                ASSERT_EQ(std::string(entry.path), path) << i;
                EXPECT_EQ(entry.offset, 100 + i);
                EXPECT_EQ(entry.length, i);
                EXPECT_EQ(entry.auxValue, 4000000u);
                EXPECT_EQ(entry.storage, i % 2);
                EXPECT_EQ(entry.fileTime, 0x5A216B40 + i);
                ASSERT_TRUE(inserted.Insert(entry, 0, nullptr));
            }
            EXPECT_EQ(std::strlen(pathAt(kFullPath).c_str()), 259u);
            EXPECT_TRUE(container.entries.FindKey(pathAt(kFullPath).c_str(), 0, nullptr, nullptr));
            EXPECT_TRUE(qvbtest::SameShape<TFileContainerTreeEntry>(inserted.Root(), container.entries.Root(), "root"));

            TLuggageInfo info;
            ASSERT_EQ(container.luggageFiles.Count(), 1);
            ASSERT_TRUE(container.luggageFiles.GetAt(0, &info));
            EXPECT_STREQ(info.path, "C:\\v\\a.avi");
            EXPECT_STREQ(info.location, "D:\\v\\a.avi");
            EXPECT_EQ(container.luggageFolders.Count(), 0);
        }
    }
}

// Entries that leave key order only past the first thousands: from the file the loader sees them
// a piece at a time, so the break shows late and the list is read again and inserted. The tree
// must be the one that inserting them in file order makes, and the record index must hold every
// entry, those seen before the break among them: entry 1's record begins inside entry 0's.
TEST_F(Directory, LoadsAListThatLeavesKeyOrderLateAsInsertionMakesIt) {
    constexpr std::uint32_t kEntries = 4500;
    struct Case {
        const char* what;
        std::uint32_t first;   // entries first and second trade keys, or
        std::uint32_t second;  // with second == first + 1 and same set, take the same key
        bool same;
    };
    const Case cases[] = {
        {"two keys traded after 2050 entries", 2050, 2051, false},
        {"one key twice across 2048 entries", 2047, 2048, true},
        {"two keys traded near the end", 4400, 4499, false},
    };
    for (const Case& c : cases) {
        const auto pathAt = [&](std::uint32_t i) {
            std::uint32_t n = i;
            if (i == c.second) n = c.first;
            else if (i == c.first && !c.same) n = c.second;
            char path[32];
            std::snprintf(path, sizeof path, "C:\\e\\%06u", n);
            return std::string(path);
        };
        std::string bytes = "MZ" + std::string(98, '\x90');
        const std::uint32_t directory = 200000;
        bytes += std::string(directory - bytes.size(), '\0');
        bytes += U32(666999) + std::string(1, '\0') + Str("C:\\r.exe") + Str("") + U32(0);
        bytes += U32(kEntries);
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            std::string entry(549, '\0');
            const std::string path = pathAt(i);
            entry.replace(0, path.size(), path);
            // Entry 0's record spans 100..139, entry 1's begins at 120; the rest lie apart.
            const std::uint32_t offset = i == 0 ? 100 : i == 1 ? 120 : 1000 + 40 * i;
            entry.replace(520, 4, U32(offset));
            entry.replace(524, 4, U32(i == 0 ? 36 : 8));
            bytes += entry;
        }
        bytes += U32(0) + U32(0) + U32(directory);
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (held ? ", from a block read before" : ", from the file"));
            TFileContainer container(false);
            Open(container, WriteBytes(bytes));
            ASSERT_TRUE(held ? LoadHeld(container, bytes) : container.ReadDirectory());
            ASSERT_EQ(container.entries.Count(), static_cast<int>(kEntries));
            MTREE<TFileContainerTreeEntry> inserted;
            for (std::uint32_t i = 0; i < kEntries; ++i) {
                TFileContainerTreeEntry entry;
                const std::string path = pathAt(i);
                SetRecordText(entry.path, path.c_str());
                entry.offset = i == 0 ? 100 : i == 1 ? 120 : 1000 + 40 * i;
                entry.length = i == 0 ? 36 : 8;
                ASSERT_TRUE(inserted.Insert(entry, 0, nullptr));
            }
            EXPECT_TRUE(qvbtest::SameShape<TFileContainerTreeEntry>(inserted.Root(), container.entries.Root(), "root"));
            const TRecordIndex::TOverlap overlap = container.records.OverlapOf(120, 8);
            EXPECT_TRUE(overlap.found);
            EXPECT_FALSE(overlap.directory);
            EXPECT_EQ(overlap.other, 100u);
            EXPECT_FALSE(container.records.OverlapOf(1000 + 40 * 3000, 8).found);
        }
    }
}

// Which records reach into another one or into the directory: spans of a 4-byte prefix and the
// entry's length, against a directory block at offset 1000. Entries that name the very same span
// share one record.
TEST(RecordIndex, TellsWhatARecordReachesInto) {
    struct Span {
        const char* path;
        std::uint32_t offset;
        std::uint32_t length;
    };
    const std::vector<Span> spans = {
        {"C:\\a", 100, 96},   // 100..200
        {"C:\\b", 200, 46},   // 200..250, right after a: no overlap
        {"C:\\b2", 200, 46},  // the same record as b
        {"C:\\c", 300, 396},  // 300..700, covers d and e
        {"C:\\d", 400, 6},    // 400..410
        {"C:\\e", 600, 6},    // 600..610
        {"C:\\f", 800, 196},  // 800..1000, ends where the directory begins
    };
    MTREE<TFileContainerTreeEntry> entries;
    for (const Span& span : spans) {
        TFileContainerTreeEntry entry;
        SetRecordText(entry.path, span.path);
        entry.offset = span.offset;
        entry.length = span.length;
        ASSERT_TRUE(entries.Insert(entry));
    }
    TRecordIndex index;
    index.Build(entries, 1000);

    struct Case {
        const char* title;
        std::uint64_t offset;
        std::uint64_t length;
        bool found;
        bool directory;
        std::uint64_t other;
    };
    const std::vector<Case> cases = {
        {"a record alone", 100, 96, false, false, 0},
        {"a record that another entry names as well", 200, 46, false, false, 0},
        {"a record that covers two later ones", 300, 396, true, false, 400},
        {"a record inside an earlier one", 400, 6, true, false, 300},
        {"the second record inside it", 600, 6, true, false, 300},
        {"a record that ends where the directory begins", 800, 196, false, false, 0},
        {"not indexed, reaching one byte into the next", 250, 47, true, false, 300},
        {"not indexed, the same start as a longer one", 100, 50, true, false, 100},
        {"not indexed, in a gap", 250, 46, false, false, 0},
        {"not indexed, reaching into the directory", 900, 97, true, true, 1000},
        {"not indexed, beyond the directory's start", 1200, 10, true, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const TRecordIndex::TOverlap overlap = index.OverlapOf(c.offset, c.length);
        EXPECT_EQ(overlap.found, c.found);
        EXPECT_EQ(overlap.directory, c.directory);
        EXPECT_EQ(overlap.other, c.other);
    }
}

// Records given in no order, many of them sharing a start with others of other lengths (and
// some the very same span): a record reaches into another exactly when their spans meet, and
// what it reaches is the start of one it meets.
TEST(RecordIndex, FindsWhatRecordsInAnyOrderReachInto) {
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<Span> spans;
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int i = 0; i < 300; ++i) {
        // Starts on a grid of 40 bytes up to 2^24 and beyond (every byte of the start counts),
        // lengths of 0 to 59: neighbours that meet and ones that do not.
        const std::uint32_t start = 40 * next(600) + (i % 7 == 0 ? 0x01000000u * next(200) : 0u);
        spans.push_back({start, next(60)});
        if (i % 5 == 0) spans.push_back({start, next(60)});  // the same start, another length
        if (i % 11 == 0) spans.push_back(spans.back());      // the same span again
    }
    MTREE<TFileContainerTreeEntry> entries;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        TFileContainerTreeEntry entry;
        SetRecordText(entry.path, ("C:\\r\\" + std::to_string(i)).c_str());
        entry.offset = spans[i].offset;
        entry.length = spans[i].length;
        ASSERT_TRUE(entries.Insert(entry));
    }
    TRecordIndex index;
    index.Build(entries, 0xF0000000u);
    const auto meets = [](const Span& a, const Span& b) {
        const std::uint64_t aEnd = std::uint64_t(a.offset) + 4 + a.length;
        const std::uint64_t bEnd = std::uint64_t(b.offset) + 4 + b.length;
        const bool same = a.offset == b.offset && aEnd == bEnd;
        return !same && a.offset < bEnd && b.offset < aEnd;
    };
    for (const Span& span : spans) {
        SCOPED_TRACE(std::to_string(span.offset) + " " + std::to_string(span.length));
        bool met = false;
        for (const Span& other : spans) met = met || meets(span, other);
        const TRecordIndex::TOverlap overlap = index.OverlapOf(span.offset, span.length);
        EXPECT_EQ(overlap.found, met);
        EXPECT_FALSE(overlap.directory);
        if (overlap.found) {
            EXPECT_TRUE(std::any_of(spans.begin(), spans.end(), [&](const Span& other) {
                return other.offset == overlap.other && meets(span, other);
            }));
        }
    }
}

// One sort per load, one search per record: 100,000 records that follow each other, and one
// placed over the middle of them.
TEST(RecordIndex, HandlesAHundredThousandRecords) {
    MTREE<TFileContainerTreeEntry> entries;
    for (std::uint32_t i = 0; i < 100000; ++i) {
        TFileContainerTreeEntry entry;
        SetRecordText(entry.path, ("C:\\r\\" + std::to_string(i)).c_str());
        entry.offset = 1000 + 10 * i;
        entry.length = 6;
        ASSERT_TRUE(entries.Insert(entry));
    }
    TRecordIndex index;
    index.Build(entries, 1000 + 10 * 100000);
    for (std::uint32_t i = 0; i < 100000; ++i) ASSERT_FALSE(index.OverlapOf(1000 + 10 * i, 6).found) << i;
    const TRecordIndex::TOverlap overlap = index.OverlapOf(1000 + 10 * 50000 + 5, 20);
    EXPECT_TRUE(overlap.found);
    EXPECT_EQ(overlap.other, 1000u + 10 * 50000);
}

}  // namespace
