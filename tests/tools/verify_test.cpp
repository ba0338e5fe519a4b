// verify: accepts what the build writes, and names the fault in every kind of damage.

#include "read/verify.h"

#include <gtest/gtest.h>

#include <functional>

#include "write/build.h"
#include "cli/commands.h"
#include "read/listing.h"
#include "read/title_inspect.h"
#include "read/unpack_plan.h"
#include "package/pack_item.h"
#include "package/package_writer.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "title_fixture.h"
#include "zip_layout.h"

namespace {

using qvbpack::InspectedTitle;
using qvbpack::SystemPathOfHost;
using qvbtest::Le32;
using qvbtest::ReadBytes;
using qvbtest::TitleInputs;

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Where the entry named path begins in the directory: its 260-byte name field is the path and
// a NUL, and the entries follow the unpack names, which carry no NUL.
std::size_t EntryAt(const std::string& title, const std::string& path) {
    const std::uint32_t directory = Le32(title, title.size() - 4);
    const std::size_t at = title.rfind(path + std::string(1, '\0'));
    return at != std::string::npos && at > directory ? at : std::string::npos;
}

class VerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors, warnings;
        ASSERT_EQ(qvbpack::BuildTitle(in_.ExplicitPlan(), {}, errors, warnings), qvbpack::kBuildOk);
        good_ = ReadBytes(in_.OutputHost());
        ASSERT_FALSE(good_.empty());
    }

    std::vector<std::string> VerifyBytes(const std::string& bytes) {
        const std::string host = in_.HostPath("out/damaged.exe");
        qvbtest::WriteHostFile(host, bytes);
        return qvbpack::VerifyTitle(SystemPathOfHost(host));
    }

    TitleInputs in_;
    std::string good_;
};

TEST_F(VerifyTest, BuiltTitleIsSound) { EXPECT_EQ(Joined(VerifyBytes(good_)), ""); }

struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* message;  // part of one of the problems
};

TEST_F(VerifyTest, EveryDamageIsNamed) {
    const std::string content = "C:\\Title\\content.dat";
    const std::string runtime = "C:\\Title\\player.exe";
    const Damage cases[] = {
        {"truncated by one byte", [](std::string& b) { b.pop_back(); }, ""},
        {"truncated to half", [](std::string& b) { b.resize(b.size() / 2); }, ""},
        {"trailer points at the image", [](std::string& b) { PutLe32(b, b.size() - 4, 0); }, "no package magic"},
        {"trailer points past the end",
         [](std::string& b) { PutLe32(b, b.size() - 4, static_cast<std::uint32_t>(b.size() + 10)); }, "outside the file"},
        {"bytes between directory and trailer", [](std::string& b) { b.insert(b.size() - 4, "xyz"); },
         "bytes before the trailer"},
        {"eight zero bytes between directory and trailer, more than alignment needs",
         [](std::string& b) { b.insert(b.size() - 4, 8, '\0'); }, "bytes before the trailer"},
        {"an alignment byte that is not zero",
         [](std::string& b) {
             // Zero bytes between the directory and the trailer, as titles of earlier builds
             // were aligned, one of them not zero.
             b.insert(b.size() - 4, 3, '\0');
             b[b.size() - 5] = 'x';
         },
         "bytes before the trailer"},
        {"flipped byte in compressed data",
         [&](std::string& b) {
             const std::size_t entry = EntryAt(b, content);
             const std::uint32_t offset = Le32(b, entry + 520);
             b[offset + 4 + 30 + content.size() + 100] ^= 0x5A;
         },
         "entry 'C:\\Title\\content.dat'"},
        {"wrong length prefix",
         [&](std::string& b) {
             const std::size_t entry = EntryAt(b, runtime);
             const std::uint32_t offset = Le32(b, entry + 520);
             PutLe32(b, offset, Le32(b, offset) + 1);
         },
         "length prefix"},
        {"entry length beyond the directory",
         [&](std::string& b) { PutLe32(b, EntryAt(b, runtime) + 524, 0x7FFFFFFF); }, "runs into the directory"},
        {"entry time differs from the member's",
         [&](std::string& b) { PutLe32(b, EntryAt(b, content) + 545, qvbtest::kTimeA); }, "differs from the entry's"},
        {"raw entry marked as ZIP",
         [&](std::string& b) { b[EntryAt(b, "C:\\Title\\art\\cover.jpg") + 544] = 1; }, "cover.jpg"},
        {"runtime unpacked below its whole path",
         [&](std::string& b) { PutLe32(b, EntryAt(b, runtime) + 540, 0); },
         "no listed item becomes the file 'player.exe' in the working folder"},
        {"entry name without NUL",
         [&](std::string& b) {
             const std::size_t entry = EntryAt(b, runtime);
             for (std::size_t i = entry + runtime.size(); i < entry + 260; ++i) b[i] = 'x';
         },
         "terminating NUL"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::string bytes = good_;
        d.apply(bytes);
        const std::vector<std::string> problems = VerifyBytes(bytes);
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(Joined(problems).find(d.message), std::string::npos) << Joined(problems);
    }
}

TEST_F(VerifyTest, MissingFileIsOneProblem) {
    const std::vector<std::string> problems = qvbpack::VerifyTitle(SystemPathOfHost(in_.HostPath("absent.exe")));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("cannot open"), std::string::npos);
}

// Directories that are well formed but wrong in what they say, written with the package
// library's writer.
class CraftedPackageTest : public ::testing::Test {
protected:
    // A one-member archive as PackItem writes it.
    std::string Archive(const std::string& name, const std::string& data) {
        const std::string source = in_.folder.System("member.bin");
        qvbtest::WriteHostFile(in_.folder.Host("member.bin"), data);
        std::string path;
        EXPECT_TRUE(PackItemAs(source, name, qvbtest::kTimeA, path));
        const std::string bytes = ReadBytes(platform::ToHostPath(path));
        platform::DeleteFile(path);
        return bytes;
    }

    TPackageItem Zip(const std::string& name, std::uint32_t placement = 1) {
        TPackageItem item;
        item.path = name;
        item.payload = Archive(name, "data of " + name);
        item.placement = placement;
        item.storage = 1;
        item.fileTime = qvbtest::kTimeA;
        item.auxValue = 0;
        return item;
    }

    TPackageContents Sound() {
        TPackageContents c;
        c.programImage = qvbtest::FakeLauncher();
        c.runtimePath = "C:\\T\\run.exe";
        c.contentPath = "C:\\T\\data.dat";
        c.unpackNames = {c.runtimePath, c.contentPath};
        c.items = {Zip(c.runtimePath), Zip(c.contentPath)};
        TLuggageInfo luggage;
        SetRecordText(luggage.path, "C:\\T\\readme.txt");
        SetRecordText(luggage.location, "C:\\readme.txt");
        c.luggageFiles.push_back(luggage);
        return c;
    }

    std::vector<std::string> Verify(const TPackageContents& contents) {
        std::string bytes;
        EXPECT_TRUE(BuildPackage(contents, bytes));
        const std::string host = in_.HostPath("out/crafted.exe");
        qvbtest::WriteHostFile(host, bytes);
        return qvbpack::VerifyTitle(SystemPathOfHost(host));
    }

    TitleInputs in_;
};

struct Fault {
    const char* name;
    std::function<void(TPackageContents&)> apply;
    const char* message;
};

TEST_F(CraftedPackageTest, EveryFaultIsNamed) {
    EXPECT_EQ(Joined(Verify(Sound())), "");
    const Fault cases[] = {
        {"unpack name without entry", [](TPackageContents& c) { c.unpackNames.push_back("C:\\T\\gone.dll"); },
         "'C:\\T\\gone.dll' has no entry"},
        {"content not unpacked", [](TPackageContents& c) { c.unpackNames.pop_back(); },
         "content file 'C:\\T\\data.dat' is not among the unpacked items"},
        {"content name without entry", [](TPackageContents& c) { c.contentPath = "C:\\T\\gone.dat"; },
         "content file 'C:\\T\\gone.dat' has no entry: no item of the package becomes the file 'gone.dat'"},
        {"runtime name without entry", [](TPackageContents& c) { c.runtimePath = "C:\\T\\gone.exe"; },
         "runtime 'C:\\T\\gone.exe' has no entry: no item of the package becomes the file 'gone.exe'"},
        {"content entry that the list does not name, found by its bare name elsewhere",
         [](TPackageContents& c) {
             c.unpackNames.pop_back();
             c.contentPath = "X:\\elsewhere\\DATA.DAT";
         },
         "content file 'X:\\elsewhere\\DATA.DAT' is not among the unpacked items: no listed item becomes the file "
         "'DATA.DAT'"},
        {"runtime path empty", [](TPackageContents& c) { c.runtimePath.clear(); }, "runtime path is empty"},
        {"runtime below its whole path", [](TPackageContents& c) { c.items[0].placement = 0; },
         "runtime 'C:\\T\\run.exe' is not among the unpacked items"},
        {"two entries of one name", [&](TPackageContents& c) { c.items.push_back(Zip("c:\\t\\RUN.exe")); },
         "two entries"},
        {"two raw entries whose names differ only in the case of an umlaut",
         [&](TPackageContents& c) {
             for (const char* name : {"C:\\\xC4.dat", "C:\\\xE4.dat"}) {
                 TPackageItem raw = Zip(name);
                 raw.storage = 0;
                 c.items.push_back(raw);
             }
         },
         "two entries are named 'C:\\\xC4.dat' and 'C:\\\xE4.dat'"},
        {"two luggage files whose names differ only in the case of an umlaut",
         [&](TPackageContents& c) {
             c.luggageFiles.push_back(c.luggageFiles[0]);
             SetRecordText(c.luggageFiles[0].path, "C:\\T\\\xE9t\xE9.txt");
             SetRecordText(c.luggageFiles[1].path, "C:\\T\\\xC9T\xC9.txt");
         },
         "listed twice"},
        // Kept below its whole path: a flat item's bare name "up.dll" would be harmless.
        {"listed entry the launcher refuses",
         [&](TPackageContents& c) {
             c.items.push_back(Zip("C:\\T\\..\\up.dll", 0));
             c.unpackNames.push_back("C:\\T\\..\\up.dll");
         },
         "is not unpacked whole by the launcher: its target has a part of only dots and blanks"},
        {"listed entry whose other name is too long for the working folder",
         [](TPackageContents& c) { c.items[1].altPath = "C:\\T\\" + std::string(200, 'n') + ".dat"; },
         "too long for a path there"},
        {"stored name with a blank at its end, which no lookup finds",
         [&](TPackageContents& c) { c.items.push_back(Zip("C:\\T\\extra.dll ")); },
         "entry 'C:\\T\\extra.dll ' can never be found"},
        {"listed zipped entry whose other name has another file name than its member",
         [](TPackageContents& c) { c.items[1].altPath = "C:\\T\\other.dat"; },
         "its archive's member becomes 'data.dat', not its target 'other.dat'"},
        {"listed entry whose other name gives no file",
         [](TPackageContents& c) { c.items[1].altPath = "C:\\garbage\\"; },
         "unpack name 'C:\\T\\data.dat' is not unpacked whole by the launcher: its target names a folder"},
        {"raw entry whose name holds a control byte",
         [&](TPackageContents& c) {
             TPackageItem raw = Zip("C:\\T\\pic\x01.raw");
             raw.storage = 0;
             c.items.push_back(raw);
         },
         "holds a character that Windows names cannot (a control character)"},
        {"two listed items of one bare name from two folders",
         [&](TPackageContents& c) {
             c.items.push_back(Zip("C:\\G\\a\\x.ini"));
             c.items.push_back(Zip("C:\\G\\b\\x.ini"));
             c.unpackNames.push_back("C:\\G\\a\\x.ini");
             c.unpackNames.push_back("C:\\G\\b\\x.ini");
         },
         "unpack name 'C:\\G\\b\\x.ini' is not unpacked whole by the launcher: it becomes the file 'x.ini' in the "
         "working folder, which 'C:\\G\\a\\x.ini' made first"},
        {"two listed items whose names differ only in the case of an umlaut",
         [&](TPackageContents& c) {
             c.items.push_back(Zip("C:\\G\\\xFC.ini"));
             c.items.push_back(Zip("C:\\H\\\xDC.INI"));
             c.unpackNames.push_back("C:\\G\\\xFC.ini");
             c.unpackNames.push_back("C:\\H\\\xDC.INI");
         },
         "made first"},
        {"listed items kept below paths that differ only in case",
         [&](TPackageContents& c) {
             c.items.push_back(Zip("C:\\G\\Lib\\e.dll", 0));
             TPackageItem raw = Zip("C:\\H\\other.bin", 0);
             raw.storage = 0;
             raw.altPath = "c:\\g\\LIB\\E.DLL";
             c.items.push_back(raw);
             c.unpackNames.push_back("C:\\G\\Lib\\e.dll");
             c.unpackNames.push_back("C:\\H\\other.bin");
         },
         "it becomes the file 'c_\\g\\LIB\\E.DLL' in the working folder, which 'C:\\G\\Lib\\e.dll' made first"},
        {"a listed file where an earlier listed item made a folder",
         [&](TPackageContents& c) {
             TPackageItem deep = Zip("C:\\G\\x\\y.dll", 0);
             deep.altPath = "x\\y.dll";
             deep.payload = Archive(deep.altPath, "y");
             TPackageItem file = Zip("C:\\G\\x", 0);
             file.altPath = "X";
             file.payload = Archive(file.altPath, "x");
             c.items.push_back(deep);
             c.items.push_back(file);
             c.unpackNames.push_back(deep.path);
             c.unpackNames.push_back(file.path);
         },
         "unpack name 'C:\\G\\x' is not unpacked whole by the launcher: it becomes the file 'X' in the working "
         "folder, where 'C:\\G\\x\\y.dll' made a folder of that name first"},
        {"a listed file whose folder an earlier listed item made a file",
         [&](TPackageContents& c) {
             TPackageItem file = Zip("C:\\G\\x", 0);
             file.altPath = "x";
             file.payload = Archive(file.altPath, "x");
             TPackageItem deep = Zip("C:\\G\\x\\y.dll", 0);
             deep.altPath = "X\\y.dll";
             deep.payload = Archive(deep.altPath, "y");
             c.items.push_back(file);
             c.items.push_back(deep);
             c.unpackNames.push_back(file.path);
             c.unpackNames.push_back(deep.path);
         },
         "unpack name 'C:\\G\\x\\y.dll' is not unpacked whole by the launcher: it needs the folder 'X' in the "
         "working folder, where 'C:\\G\\x' made a file of that name first"},
        {"a listed entry whose other name starts at a root",
         [&](TPackageContents& c) {
             TPackageItem rooted = Zip("C:\\G\\r.dll", 0);
             rooted.altPath = "\\r.dll";
             rooted.payload = Archive(rooted.altPath, "r");
             c.items.push_back(rooted);
             c.unpackNames.push_back(rooted.path);
         },
         "is not unpacked whole by the launcher: its target starts with a backslash"},
        {"a zipped entry whose member is not named after its other name",
         [&](TPackageContents& c) {
             TPackageItem placed = Zip("C:\\G\\levels\\m.txt", 0);
             placed.altPath = "levels\\m.txt";
             c.items.push_back(placed);
             c.unpackNames.push_back(placed.path);
         },
         "central header: member name differs from the entry's altPath"},
        {"luggage location without drive root",
         [](TPackageContents& c) { SetRecordText(c.luggageFiles[0].location, "readme.txt"); }, "drive root"},
        {"luggage folder without trailing backslash",
         [](TPackageContents& c) {
             TLuggageInfo folder;
             SetRecordText(folder.path, "C:\\T\\videos");
             SetRecordText(folder.location, "C:\\videos\\");
             c.luggageFolders.push_back(folder);
         },
         "does not end in a backslash"},
        {"member flags not 2", [](TPackageContents& c) { c.items[0].payload[6] = 0; }, "local header: flags 0"},
        {"version made by not 0",
         [](TPackageContents& c) {
             std::string& p = c.items[0].payload;
             p[Le32(p, p.size() - 6) + 4] = 20;
         },
         "version made by 20"},
        {"member named otherwise", [&](TPackageContents& c) { c.items[0].payload = Zip("C:\\T\\oth.exe").payload; },
         "member name differs"},
        {"archive with a comment",
         [](TPackageContents& c) {
             std::string& p = c.items[0].payload;
             p[p.size() - 2] = 2;
             p += "hi";
         },
         "last 22 bytes"},
        {"payload that is no archive", [](TPackageContents& c) { c.items[1].payload = std::string(200, 'z'); },
         "data.dat"},
    };
    for (const Fault& f : cases) {
        SCOPED_TRACE(f.name);
        TPackageContents contents = Sound();
        f.apply(contents);
        const std::vector<std::string> problems = Verify(contents);
        EXPECT_NE(Joined(problems).find(f.message), std::string::npos) << Joined(problems);
    }
}

// Titles the launcher handles whole, however odd: verify passes them, list marks every listed
// item as unpacked, and extract brings every one out, as the launcher does.
TEST_F(CraftedPackageTest, WhatTheLauncherUnpacksWholeVerifyListAndExtractAgreeOn) {
    const Fault cases[] = {
        {"unpack name with blanks around it, which the launcher trims",
         [](TPackageContents& c) { c.unpackNames[1] = "  " + c.unpackNames[1] + " "; }, "data.dat"},
        {"raw entry in the unpack list, which the launcher writes byte for byte",
         [](TPackageContents& c) { c.items[1].storage = 0; }, "data.dat"},
        {"unpack name in other case than its entry", [](TPackageContents& c) { c.unpackNames[1] = "c:\\t\\DATA.dat"; },
         "data.dat"},
        {"one entry listed twice, unpacked once",
         [](TPackageContents& c) { c.unpackNames.push_back(c.unpackNames[1]); }, "data.dat"},
        {"umlauts in a name", [&](TPackageContents& c) {
             c.items.push_back(Zip("C:\\T\\gr\xFC\xDF" "e.txt"));
             c.unpackNames.push_back("C:\\T\\gr\xFC\xDF" "e.txt");
         }, "gr\xC3\xBC\xC3\x9F" "e.txt"},
        // The entry's other name gives its file; its archive's member carries that name, as the
        // build names it.
        {"an entry with another name whose member carries it",
         [&](TPackageContents& c) {
             TPackageItem renamed = Zip("C:\\T\\old.txt");
             renamed.altPath = "C:\\T\\new.txt";
             renamed.payload = Archive(renamed.altPath, "renamed");
             c.items.push_back(renamed);
             c.unpackNames.push_back(renamed.path);
         },
         "new.txt"},
        {"an entry placed below the working folder by a relative other name",
         [&](TPackageContents& c) {
             TPackageItem placed = Zip("C:\\T\\levels\\map1.txt", 0);
             placed.altPath = "levels\\deep\\map1.txt";
             placed.payload = Archive(placed.altPath, "map one");
             c.items.push_back(placed);
             c.unpackNames.push_back(placed.path);
         },
         "levels\\deep\\map1.txt"},
        {"a raw entry placed below the working folder by a relative other name",
         [&](TPackageContents& c) {
             TPackageItem placed = Zip("C:\\T\\plugins\\p.dll", 0);
             placed.altPath = "plugins\\p.dll";
             placed.payload = "raw plugin";
             placed.storage = 0;
             c.items.push_back(placed);
             c.unpackNames.push_back(placed.path);
         },
         "plugins\\p.dll"},
    };
    for (const Fault& f : cases) {
        SCOPED_TRACE(f.name);
        TPackageContents contents = Sound();
        f.apply(contents);
        EXPECT_EQ(Joined(Verify(contents)), "");

        const std::string host = in_.HostPath("out/crafted.exe");
        InspectedTitle title;
        std::vector<std::string> problems;
        {
            platform::File file(SystemPathOfHost(host), platform::OpenMode::Read);
            ASSERT_TRUE(qvbpack::InspectTitle(file.Get(), title, problems));
        }
        ASSERT_TRUE(qvbpack::ResolveUnpackList(SystemPathOfHost(host), title));
        const std::string json = qvbpack::FormatJson(title);
        EXPECT_EQ(json.find("\"unpacked\": false"), std::string::npos) << json;
        // The file below the working folder, as JSON writes it and as a host path.
        std::string jsonName, hostName;
        for (const char c : std::string(f.message)) {
            jsonName += c == '\\' ? std::string("\\\\") : std::string(1, c);
            hostName += c == '\\' ? '/' : c;
        }
        EXPECT_NE(json.find("\"becomes\": \"" + jsonName + "\""), std::string::npos) << json;

        const std::string folder = in_.HostPath("x_" + std::to_string(&f - cases));
        EXPECT_EQ(qvbpack::RunExtract(host, folder, false, true), 0);
        EXPECT_TRUE(qvbtest::Exists(folder + "/run.exe"));
        EXPECT_TRUE(qvbtest::Exists(folder + "/" + hostName));
    }
}

}  // namespace
