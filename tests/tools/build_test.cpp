// The build: titles written from real files, read back through the launcher's own reader,
// checked byte by byte, and refused for every kind of bad input without leaving a file.

#include "write/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "package/file_container.h"
#include "package/package_writer.h"
#include "platform/files.h"
#include "scoped_environment.h"
#include "title_fixture.h"
#include "read/verify.h"
#include "cli/commands.h"
#include "zip_layout.h"

namespace {

using qvbpack::BuildStatus;
using qvbpack::BuildTitle;
using qvbpack::ItemKind;
using qvbpack::SystemPathOfHost;
using qvbpack::TitlePlan;
using qvbtest::ReadBytes;
using qvbtest::TitleInputs;

struct BuildOutcome {
    BuildStatus status = qvbpack::kBuildFailed;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

BuildOutcome Build(const TitlePlan& plan) {
    BuildOutcome outcome;
    outcome.status = BuildTitle(plan, {}, outcome.errors, outcome.warnings);
    return outcome;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Files of the output folder, to show that a failed build leaves nothing behind.
std::vector<std::string> FolderContents(const std::string& hostFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(hostFolder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Opens a title the way the launcher does and loads its directory.
class OpenedTitle {
public:
    explicit OpenedTitle(const std::string& hostPath) : container(false) {
        container.handle = platform::OpenFile(SystemPathOfHost(hostPath), platform::OpenMode::Read);
        container.ownsHandle = true;
        loaded = container.handle != platform::kNoFile && container.ReadDirectory();
    }
    TFileContainer container;
    bool loaded = false;

    bool Entry(const std::string& path, TFileContainerTreeEntry& out) {
        return container.entries.FindKey(path.c_str(), 0, &out);
    }
};

TEST(BuildTitle, ReaderFindsEveryRecordAsBuilt) {
    TitleInputs in;
    const BuildOutcome built = Build(in.Plan());
    ASSERT_EQ(built.status, qvbpack::kBuildOk) << Joined(built.errors);
    EXPECT_TRUE(built.warnings.empty()) << Joined(built.warnings);

    OpenedTitle title(in.OutputHost());
    ASSERT_TRUE(title.loaded);
    TFileContainer& c = title.container;
    const std::string runtime = in.folder.System("player.exe");
    const std::string content = in.folder.System("content.dat");
    const std::string engine = in.folder.System("lib\\engine.dll");
    const std::string cover = in.folder.System("cover.jpg");

    EXPECT_EQ(c.packageFlags, 0);
    EXPECT_EQ(c.runtimePath, runtime);
    EXPECT_EQ(c.contentPath, content);
    ASSERT_EQ(c.unpackList.Count(), 3);
    EXPECT_EQ(c.unpackList.At(0), runtime);
    EXPECT_EQ(c.unpackList.At(1), content);
    EXPECT_EQ(c.unpackList.At(2), engine);

    struct Expected {
        std::string path;
        std::uint32_t placement;
        std::uint8_t storage;
        std::uint32_t auxValue;
    };
    const Expected expected[] = {
        {runtime, 1, 1, 0}, {content, 1, 1, 0}, {engine, 0, 1, 0}, {cover, 0, 0, kDefaultAuxValue}};
    ASSERT_EQ(c.entries.Count(), 4);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        TFileContainerTreeEntry entry;
        ASSERT_TRUE(title.Entry(e.path, entry));
        EXPECT_STREQ(entry.altPath, "");
        EXPECT_EQ(entry.placement, e.placement);
        EXPECT_EQ(entry.storage, e.storage);
        EXPECT_EQ(entry.auxValue, e.auxValue);
        EXPECT_EQ(entry.fileTime, qvbtest::kTimeA);
        EXPECT_EQ(entry.reserved1, 0u);
        EXPECT_EQ(entry.reserved2, 0u);
    }

    ASSERT_EQ(c.luggageFiles.Count(), 1);
    ASSERT_EQ(c.luggageFolders.Count(), 1);
    TLuggageInfo file, folder;
    ASSERT_TRUE(c.luggageFiles.GetAt(0, &file));
    ASSERT_TRUE(c.luggageFolders.GetAt(0, &folder));
    EXPECT_EQ(std::string(file.path), in.folder.System("readme.txt"));
    EXPECT_STREQ(file.location, "C:\\docs\\readme.txt");
    // Folders carry one trailing backslash in both texts.
    EXPECT_EQ(std::string(folder.path), in.folder.System("videos\\"));
    EXPECT_STREQ(folder.location, "C:\\videos\\");

    EXPECT_TRUE(qvbpack::VerifyTitle(SystemPathOfHost(in.OutputHost())).empty());
}

TEST(BuildTitle, LayoutIsImageThenRecordsThenDirectoryThenTrailer) {
    TitleInputs in;
    ASSERT_EQ(Build(in.ExplicitPlan()).status, qvbpack::kBuildOk);
    const std::string bytes = ReadBytes(in.OutputHost());
    ASSERT_GT(bytes.size(), in.launcher.size());
    // The launcher's image, but for its checksum: the title carries its own.
    EXPECT_TRUE(qvbtest::WithoutPeChecksum(bytes.substr(0, in.launcher.size())) == qvbtest::WithoutPeChecksum(in.launcher));
    EXPECT_EQ(qvbtest::Le32(bytes, qvbtest::PeChecksumFieldOf(bytes)), qvbtest::PeChecksumOf(bytes));

    OpenedTitle title(in.OutputHost());
    ASSERT_TRUE(title.loaded);
    const std::uint32_t directory = qvbtest::Le32(bytes, bytes.size() - 4);
    EXPECT_EQ(title.container.directoryOffset, directory);
    EXPECT_EQ(qvbtest::Le32(bytes, directory), 666999u);

    // Records lie back to back in the order given, compressed ones first, from the end of
    // the image up to the directory.
    struct Record {
        const char* path;
        const std::string* source;
        std::uint32_t time;
    };
    const Record records[] = {{"C:\\Title\\player.exe", &in.runtime, qvbtest::kTimeA},
                              {"C:\\Title\\content.dat", &in.content, qvbtest::kTimeB},
                              {"C:\\Title\\lib\\engine.dll", &in.engine, qvbtest::kTimeA},
                              {"C:\\Title\\art\\cover.jpg", &in.cover, qvbtest::kTimeB}};
    std::uint32_t position = static_cast<std::uint32_t>(in.launcher.size());
    for (const Record& r : records) {
        SCOPED_TRACE(r.path);
        TFileContainerTreeEntry entry;
        ASSERT_TRUE(title.Entry(r.path, entry));
        EXPECT_EQ(entry.offset, position);
        EXPECT_EQ(qvbtest::Le32(bytes, entry.offset), entry.length);
        EXPECT_EQ(entry.fileTime, r.time);
        const std::string payload = bytes.substr(entry.offset + 4, entry.length);
        if (entry.storage & 1u) {
            const qvbtest::ZipLayout z = qvbtest::ParseZip(payload);
            ASSERT_TRUE(z.parsed);
            EXPECT_EQ(z.localName, r.path);
            EXPECT_EQ(z.centralName, r.path);
            EXPECT_EQ(z.localDosTime, r.time);
            EXPECT_EQ(z.centralDosTime, r.time);
            EXPECT_EQ(z.localFlags, 2u);
            EXPECT_EQ(z.localMethod, 8u);
            EXPECT_EQ(z.versionMadeBy, 0u);
            EXPECT_EQ(z.commentLength, 0u);
            EXPECT_TRUE(z.dataInflated);
            EXPECT_EQ(z.data, *r.source);
        } else {
            EXPECT_EQ(payload, *r.source);
        }
        position = entry.offset + 4 + entry.length;
    }
    // Then as many zero bytes as make the title's length, directory block and trailer
    // included, a multiple of 8: fewer than 8, and none when it is one already.
    ASSERT_LE(position, directory);
    const std::size_t blockAndTrailer = bytes.size() - directory;
    EXPECT_EQ(directory - position, (8 - (position + blockAndTrailer) % 8) % 8);
    EXPECT_EQ(bytes.substr(position, directory - position), std::string(directory - position, '\0'));
    EXPECT_EQ(bytes.size() % 8, 0u);
}

// The package library's writer lays out the same contents independently; both must agree.
TEST(BuildTitle, AgreesWithThePackageWriter) {
    TitleInputs in;
    ASSERT_EQ(Build(in.ExplicitPlan()).status, qvbpack::kBuildOk);
    const std::string bytes = ReadBytes(in.OutputHost());
    OpenedTitle title(in.OutputHost());
    ASSERT_TRUE(title.loaded);

    TPackageContents contents;
    contents.programImage = in.launcher;
    contents.runtimePath = title.container.runtimePath;
    contents.contentPath = title.container.contentPath;
    for (int i = 0; i < title.container.unpackList.Count(); ++i)
        contents.unpackNames.push_back(title.container.unpackList.At(i));
    std::vector<TFileContainerTreeEntry> entries(title.container.entries.Count());
    for (int i = 0; i < title.container.entries.Count(); ++i) ASSERT_TRUE(title.container.entries.GetAt(i, &entries[i]));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (const TFileContainerTreeEntry& e : entries) {
        TPackageItem item;
        item.path = e.path;
        item.payload = bytes.substr(e.offset + 4, e.length);
        item.placement = e.placement;
        item.storage = e.storage;
        item.fileTime = e.fileTime;
        item.auxValue = e.auxValue;
        contents.items.push_back(item);
    }
    for (int i = 0; i < title.container.luggageFiles.Count(); ++i) {
        contents.luggageFiles.emplace_back();
        title.container.luggageFiles.GetAt(i, &contents.luggageFiles.back());
    }
    for (int i = 0; i < title.container.luggageFolders.Count(); ++i) {
        contents.luggageFolders.emplace_back();
        title.container.luggageFolders.GetAt(i, &contents.luggageFolders.back());
    }
    // The build aligns the title's length to 8 bytes, ready for a signing tool, seals every
    // entry and gives the title its own PE checksum; the library's writer aligns and seals when asked and leaves the image's bytes
    // as they are. Nothing else may differ.
    contents.alignTitle = true;
    contents.sealEntries = true;
    std::string reference;
    ASSERT_TRUE(BuildPackage(contents, reference));
    EXPECT_EQ(bytes.size() % 8, 0u);
    EXPECT_TRUE(qvbtest::WithoutPeChecksum(reference) == qvbtest::WithoutPeChecksum(bytes))
        << "sizes " << reference.size() << " and " << bytes.size();
    EXPECT_EQ(qvbtest::Le32(bytes, qvbtest::PeChecksumFieldOf(bytes)), qvbtest::PeChecksumOf(bytes));
}

TEST(BuildTitle, SameInputsGiveTheSameBytes) {
    TitleInputs in;
    TitlePlan first = in.Plan();
    TitlePlan second = in.Plan();
    second.output = in.HostPath("out/again.exe");
    ASSERT_EQ(Build(first).status, qvbpack::kBuildOk);
    ASSERT_EQ(Build(second).status, qvbpack::kBuildOk);
    EXPECT_TRUE(ReadBytes(first.output) == ReadBytes(second.output));
}

TEST(BuildTitle, ExplicitPathsAndTimesMakeTheTitleIndependentOfWhereInputsLie) {
    TitleInputs here;
    TitleInputs there;
    // Different file times on the second copy: the stated times must win.
    for (const char* name : {"player.exe", "content.dat", "lib\\engine.dll", "cover.jpg"})
        platform::SetLastWriteTimeDos(there.folder.System(name), qvbtest::kTimeB);
    ASSERT_EQ(Build(here.ExplicitPlan()).status, qvbpack::kBuildOk);
    ASSERT_EQ(Build(there.ExplicitPlan()).status, qvbpack::kBuildOk);
    const std::string a = ReadBytes(here.OutputHost());
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == ReadBytes(there.OutputHost()));
}

TEST(BuildTitle, SourceDateEpochCapsLaterFileTimes) {
    TitleInputs in;
    // player.exe is older than the epoch and keeps its time; content.dat is made newer.
    const std::uint32_t late = (45u << 25) | (1u << 21) | (1u << 16);  // 2025-01-01 00:00:00
    ASSERT_TRUE(platform::SetLastWriteTimeDos(in.folder.System("content.dat"), late));
    qvbtest::ScopedEnvironment environment;
    environment.Set("SOURCE_DATE_EPOCH", "1718000000");  // 2024-06-10 06:13:20 UTC
    ASSERT_EQ(Build(in.Plan()).status, qvbpack::kBuildOk);

    OpenedTitle title(in.OutputHost());
    ASSERT_TRUE(title.loaded);
    TFileContainerTreeEntry runtime, content;
    ASSERT_TRUE(title.Entry(in.folder.System("player.exe"), runtime));
    ASSERT_TRUE(title.Entry(in.folder.System("content.dat"), content));
    EXPECT_EQ(runtime.fileTime, qvbtest::kTimeA);
    const std::uint32_t epoch = (44u << 25) | (6u << 21) | (10u << 16) | (6u << 11) | (13u << 5) | 10u;
    EXPECT_EQ(content.fileTime, epoch);
    EXPECT_TRUE(qvbpack::VerifyTitle(SystemPathOfHost(in.OutputHost())).empty());
}

TEST(BuildTitle, StoredPathsOfUpTo259CharactersFit) {
    TitleInputs in;
    TitlePlan plan = in.ExplicitPlan();
    std::string longest = "C:\\" + std::string(250, 'd') + "\\a.dat";
    ASSERT_EQ(longest.size(), 259u);
    plan.items[1].storedPath = longest;
    ASSERT_EQ(Build(plan).status, qvbpack::kBuildOk);
    OpenedTitle title(in.OutputHost());
    ASSERT_TRUE(title.loaded);
    EXPECT_EQ(title.container.contentPath, longest);
}

// Titles that could never work: refused with a message that says what to give instead, and
// written with a warning when the user insists.
struct Unworkable {
    const char* name;
    std::function<void(TitleInputs&, TitlePlan&)> spoil;
    const char* message;  // part of the error, and of the warning with --force
    bool forcedTitleIsSound;
};

TEST(BuildTitle, TitlesThatCannotWorkAreRefusedUnlessForced) {
    const Unworkable cases[] = {
        {"launcher is a shell script",
         [](TitleInputs& in, TitlePlan&) { qvbtest::WriteHostFile(in.folder.Host("launcher.exe"), "#!/bin/sh\n"); },
         "not a Windows program", true},
        {"launcher is a random file",
         [](TitleInputs& in, TitlePlan&) {
             qvbtest::WriteHostFile(in.folder.Host("launcher.exe"), std::string(5000, '\x5A'));
         },
         "not a Windows program", true},
        {"launcher's headers stop at the PE signature",
         [](TitleInputs& in, TitlePlan&) {
             std::string bytes = qvbtest::FakeLauncher();
             bytes[0x98] = bytes[0x99] = '\0';  // the optional header's magic: neither PE32 nor PE32+
             qvbtest::WriteHostFile(in.folder.Host("launcher.exe"), bytes);
         },
         "not a Windows program", true},
        {"launcher's security directory names a table beyond its end",
         [](TitleInputs& in, TitlePlan&) {
             std::string bytes = qvbtest::FakeLauncher(4096);
             // Data directory 4 at 144 into the optional header (0x98): offset 4096, 16 bytes.
             bytes[0x98 + 144 + 1] = 0x10;
             bytes[0x98 + 148] = 16;
             qvbtest::WriteHostFile(in.folder.Host("launcher.exe"), bytes);
         },
         "names no sound certificate table", false},
        {"launcher is some other Windows program",
         [](TitleInputs& in, TitlePlan&) {
             qvbtest::WriteHostFile(in.folder.Host("launcher.exe"), qvbtest::FakeWindowsProgram());
         },
         "not the qvb launcher", true},
        {"launcher is a title already",
         [](TitleInputs& in, TitlePlan& p) {
             TitlePlan first = in.ExplicitPlan();
             first.output = in.HostPath("first.exe");
             ASSERT_EQ(Build(first).status, qvbpack::kBuildOk);
             p.launcher = first.output;
         },
         "give the bare launcher", true},
        {"runtime is a shell script",
         [](TitleInputs& in, TitlePlan&) { qvbtest::WriteHostFile(in.folder.Host("player.exe"), "#!/bin/sh\nexit 0\n"); },
         "the runtime is not a Windows program", true},
        {"no content file",
         [](TitleInputs&, TitlePlan& p) { p.items.erase(p.items.begin() + 1); }, "no content file given", false},
    };
    for (const Unworkable& c : cases) {
        SCOPED_TRACE(c.name);
        TitleInputs in;
        TitlePlan plan = in.ExplicitPlan();
        c.spoil(in, plan);
        const BuildOutcome refused = Build(plan);
        EXPECT_EQ(refused.status, qvbpack::kBuildFailed);
        EXPECT_NE(Joined(refused.errors).find(c.message), std::string::npos) << Joined(refused.errors);
        EXPECT_NE(Joined(refused.errors).find("--force"), std::string::npos) << Joined(refused.errors);
        EXPECT_FALSE(qvbtest::Exists(in.OutputHost()));

        qvbpack::BuildOptions force;
        force.force = true;
        std::vector<std::string> errors, warnings;
        EXPECT_EQ(qvbpack::BuildTitle(plan, force, errors, warnings), qvbpack::kBuildOk) << Joined(errors);
        EXPECT_NE(Joined(warnings).find(c.message), std::string::npos) << Joined(warnings);
        ASSERT_TRUE(qvbtest::Exists(in.OutputHost()));
        if (c.forcedTitleIsSound) {
            EXPECT_EQ(Joined(qvbpack::VerifyTitle(SystemPathOfHost(in.OutputHost()))), "");
        }
    }
}

struct BadInput {
    const char* name;
    std::function<void(TitleInputs&, TitlePlan&)> spoil;
    BuildStatus status;
    const char* message;  // part of the error text
};

TEST(BuildTitle, BadInputFailsWithAClearErrorAndWritesNothing) {
    const BadInput cases[] = {
        {"missing item file", [](TitleInputs& in, TitlePlan& p) { p.items[2].source = in.HostPath("lib/gone.dll"); },
         qvbpack::kBuildFailed, "no such file"},
        {"missing launcher", [](TitleInputs& in, TitlePlan& p) { p.launcher = in.HostPath("nothing.exe"); },
         qvbpack::kBuildFailed, "launcher no such file"},
        {"folder as item", [](TitleInputs& in, TitlePlan& p) { p.items[2].source = in.HostPath("lib"); },
         qvbpack::kBuildFailed, "is a folder"},
        {"stored path of 260 characters",
         [](TitleInputs&, TitlePlan& p) { p.items[1].storedPath = "C:\\" + std::string(257, 'x'); },
         qvbpack::kBuildFailed, "at most 259"},
        {"file name too long for the working folder",
         [](TitleInputs&, TitlePlan& p) { p.items[2].storedPath = "C:\\Title\\" + std::string(196, 'n'); },
         qvbpack::kBuildFailed, "too long for a path there"},
        {"stored path with a wildcard", [](TitleInputs&, TitlePlan& p) { p.items[1].storedPath = "C:\\Title\\what?.dat"; },
         qvbpack::kBuildFailed, "'?'"},
        {"stored path with a second colon", [](TitleInputs&, TitlePlan& p) { p.items[1].storedPath = "C:\\Title\\a:b"; },
         qvbpack::kBuildFailed, "':'"},
        {"stored path naming a device", [](TitleInputs&, TitlePlan& p) { p.items[2].storedPath = "C:\\Title\\NUL.txt"; },
         qvbpack::kBuildFailed, "device name"},
        {"stored path with a dots-only part",
         [](TitleInputs&, TitlePlan& p) { p.items[2].storedPath = "C:\\Title\\..\\engine.dll"; }, qvbpack::kBuildFailed,
         "only dots and blanks"},
        {"relative stored path", [](TitleInputs&, TitlePlan& p) { p.items[1].storedPath = "Title\\content.dat"; },
         qvbpack::kBuildFailed, "not an absolute Windows path"},
        {"same stored path twice, other case",
         [](TitleInputs&, TitlePlan& p) { p.items[3].storedPath = "c:\\TITLE\\Player.EXE"; }, qvbpack::kBuildFailed,
         "given twice"},
        {"two raw items whose names differ only in the case of an umlaut",
         [](TitleInputs&, TitlePlan& p) {
             p.items[3].storedPath = "C:\\\u00c4.dat";
             p.items.push_back(p.items[3]);
             p.items.back().storedPath = "C:\\\u00e4.dat";
         },
         qvbpack::kBuildFailed, "stored path 'C:\\\u00e4.dat' and 'C:\\\u00c4.dat' are one name, given twice"},
        {"two luggage files whose names differ only in the case of an umlaut",
         [](TitleInputs&, TitlePlan& p) {
             p.luggage[0].storedPath = "C:\\Title\\\u00e9t\u00e9.txt";
             p.luggage.push_back(p.luggage[0]);
             p.luggage.back().storedPath = "C:\\Title\\\u00c9T\u00c9.txt";
         },
         qvbpack::kBuildFailed, "luggage 'C:\\Title\\\u00e9t\u00e9.txt' and 'C:\\Title\\\u00c9T\u00c9.txt' are one name"},
        {"luggage location without drive root",
         [](TitleInputs&, TitlePlan& p) { p.luggage[0].location = "docs\\readme.txt"; }, qvbpack::kBuildFailed,
         "drive root"},
        {"luggage without location", [](TitleInputs&, TitlePlan& p) { p.luggage[0].location.clear(); },
         qvbpack::kBuildFailed, "no location beside the title"},
        {"missing luggage file", [](TitleInputs& in, TitlePlan& p) { p.luggage[0].source = in.HostPath("gone.txt"); },
         qvbpack::kBuildFailed, "no such file"},
        {"file given as luggage folder", [](TitleInputs& in, TitlePlan& p) { p.luggage[1].source = in.HostPath("readme.txt"); },
         qvbpack::kBuildFailed, "is a file"},
        {"output is the launcher", [](TitleInputs&, TitlePlan& p) { p.output = p.launcher; }, qvbpack::kBuildFailed,
         "also an input"},
        {"output is an item", [](TitleInputs& in, TitlePlan& p) { p.output = in.HostPath("lib/../content.dat"); },
         qvbpack::kBuildFailed, "also an input"},
        {"output folder missing", [](TitleInputs& in, TitlePlan& p) { p.output = in.HostPath("out/sub/title.exe"); },
         qvbpack::kBuildFailed, "cannot create a file in the output's folder"},
        {"output is a folder", [](TitleInputs& in, TitlePlan& p) { p.output = in.HostPath("lib"); },
         qvbpack::kBuildFailed, "the output is a folder"},
        {"no runtime",
         [](TitleInputs&, TitlePlan& p) { p.items.erase(p.items.begin()); }, qvbpack::kBuildUsage, "no runtime"},
        {"stored name the code page cannot hold",
         [](TitleInputs&, TitlePlan& p) { p.items[2].storedPath = "C:\\Title\\\u65e5\u672c.dll"; }, qvbpack::kBuildFailed,
         "holds '\u65e5', which code page 1252 of the title cannot hold"},
        {"luggage location the code page cannot hold",
         [](TitleInputs&, TitlePlan& p) { p.luggage[0].location = "C:\\\u0141\u00f3d\u017a.txt"; }, qvbpack::kBuildFailed,
         "holds '\u0141'"},
        {"two flat items of one bare name from two folders",
         [](TitleInputs&, TitlePlan& p) {
             p.items[2].keepPath = false;
             p.items[2].storedPath = "C:\\G\\a\\settings.ini";
             p.items.push_back(p.items[2]);
             p.items.back().storedPath = "C:\\G\\b\\Settings.INI";
         },
         qvbpack::kBuildFailed, "'C:\\G\\b\\Settings.INI' and 'C:\\G\\a\\settings.ini' both become the file "
                                "'settings.ini' in the working folder"},
        {"flat items whose bare names differ only in the case of an umlaut",
         [](TitleInputs&, TitlePlan& p) {
             p.items[2].keepPath = false;
             p.items[2].storedPath = "C:\\G\\a\\\u00fcber.ini";
             p.items.push_back(p.items[2]);
             p.items.back().storedPath = "C:\\G\\b\\\u00dcBER.ini";
         },
         qvbpack::kBuildFailed, "both become the file '\u00fcber.ini'"},
        {"a flat item and the content file of one bare name",
         [](TitleInputs&, TitlePlan& p) {
             p.items[2].keepPath = false;
             p.items[2].storedPath = "C:\\Other\\CONTENT.dat";
         },
         qvbpack::kBuildFailed, "both become the file 'content.dat'"},
        {"stored path with a blank at its end, which no lookup finds",
         [](TitleInputs&, TitlePlan& p) { p.items[2].storedPath = "C:\\Title\\lib\\engine.dll "; },
         qvbpack::kBuildFailed, "has blanks at its start or end"},
        {"luggage path with a blank at its start",
         [](TitleInputs&, TitlePlan& p) { p.luggage[0].storedPath = " C:\\Title\\readme.txt"; },
         qvbpack::kBuildFailed, "has blanks at its start or end"},
        {"stored name that is no UTF-8",
         [](TitleInputs&, TitlePlan& p) { p.items[2].storedPath = "C:\\Title\\gr\xFC\xDF" "e.dll"; }, qvbpack::kBuildFailed,
         "is no UTF-8 text"},
        {"unknown code page", [](TitleInputs&, TitlePlan& p) { p.codePage = 1200; }, qvbpack::kBuildFailed,
         "code page 1200 is not one qvbpack knows"},
        {"two content files",
         [](TitleInputs&, TitlePlan& p) {
             p.items.push_back(p.items[1]);
             p.items.back().storedPath = "C:\\Title\\other.dat";
         },
         qvbpack::kBuildUsage, "more than one content"},
        {"no output", [](TitleInputs&, TitlePlan& p) { p.output.clear(); }, qvbpack::kBuildUsage, "no output"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        TitleInputs in;
        TitlePlan plan = in.ExplicitPlan();
        c.spoil(in, plan);
        const std::vector<std::string> before = FolderContents(in.HostPath("out"));
        const std::string launcherBefore = ReadBytes(in.HostPath("launcher.exe"));
        const BuildOutcome built = Build(plan);
        EXPECT_EQ(built.status, c.status);
        EXPECT_NE(Joined(built.errors).find(c.message), std::string::npos) << Joined(built.errors);
        EXPECT_EQ(FolderContents(in.HostPath("out")), before);
        EXPECT_EQ(ReadBytes(in.HostPath("launcher.exe")), launcherBefore);
        EXPECT_EQ(ReadBytes(in.HostPath("content.dat")), in.content);
    }
}

// A placed item: its entry keeps its stored path (the key runtimes read it by) and carries the
// place as a relative altPath with the placement bit clear; the archive's member carries the
// place too, so that the launcher's unpacker writes exactly that file.
TEST(BuildTitle, PlacedItemsCarryTheirPlaceAsARelativeAltPathAndAsTheirMemberName) {
    TitleInputs in;
    TitlePlan plan = in.ExplicitPlan();
    plan.items[2].keepPath = false;
    plan.items[2].place = "plugins/engine.dll";  // a slash is taken as a backslash
    qvbpack::ItemSpec single = plan.items[2];
    single.storedPath = "C:\\Title\\lib\\engine2.dll";
    single.place = "conf\\deep\\engine.ini";
    plan.items.push_back(single);
    const BuildOutcome built = Build(plan);
    ASSERT_EQ(built.status, qvbpack::kBuildOk) << Joined(built.errors);
    const std::string bytes = ReadBytes(in.OutputHost());

    OpenedTitle title(in.OutputHost());
    ASSERT_TRUE(title.loaded);
    const struct {
        const char* path;
        const char* altPath;
    } placed[] = {{"C:\\Title\\lib\\engine.dll", "plugins\\engine.dll"},
                  {"C:\\Title\\lib\\engine2.dll", "conf\\deep\\engine.ini"}};
    for (const auto& p : placed) {
        SCOPED_TRACE(p.path);
        TFileContainerTreeEntry entry;
        ASSERT_TRUE(title.Entry(p.path, entry));
        EXPECT_STREQ(entry.altPath, p.altPath);
        EXPECT_EQ(entry.placement, 0u);
        EXPECT_EQ(entry.storage, 1u);
        const qvbtest::ZipLayout z = qvbtest::ParseZip(bytes.substr(entry.offset + 4, entry.length));
        ASSERT_TRUE(z.parsed);
        EXPECT_EQ(z.localName, p.altPath);
        EXPECT_EQ(z.centralName, p.altPath);
        EXPECT_EQ(z.data, in.engine);
    }
    // The unpack list names the stored paths, as for every other item.
    ASSERT_EQ(title.container.unpackList.Count(), 4);
    EXPECT_EQ(title.container.unpackList.At(2), "C:\\Title\\lib\\engine.dll");
    EXPECT_TRUE(qvbpack::VerifyTitle(SystemPathOfHost(in.OutputHost())).empty());

    const std::string folder = in.HostPath("x");
    EXPECT_EQ(qvbpack::RunExtract(in.OutputHost(), folder, false, true), 0);
    EXPECT_EQ(ReadBytes(folder + "/plugins/engine.dll"), in.engine);
    EXPECT_EQ(ReadBytes(folder + "/conf/deep/engine.ini"), in.engine);
    EXPECT_FALSE(qvbtest::Exists(folder + "/engine.dll"));
}

// What a place may not be, and places that meet: every one stops the build, naming the item,
// and writes nothing.
TEST(BuildTitle, PlacesOutsideTheWorkingFolderOrOnAnotherItemsFileAreRefused) {
    using Spoil = std::function<void(TitlePlan&)>;
    // The engine placed at place, and a second item (its own file under another stored path)
    // placed at other, when other is given.
    auto twoPlaced = [](const std::string& place, const char* other) -> Spoil {
        return [=](TitlePlan& p) {
            p.items[2].keepPath = false;
            p.items[2].place = place;
            if (other == nullptr) return;
            qvbpack::ItemSpec second = p.items[2];
            second.storedPath = "C:\\Title\\other\\engine.dll";
            second.place = other;
            p.items.push_back(second);
        };
    };
    const struct {
        const char* name;
        Spoil spoil;
        const char* message;
    } cases[] = {
        {"a place that climbs", twoPlaced("..\\engine.dll", nullptr), "would not be unpacked"},
        {"a place that climbs out of its own folder", twoPlaced("a\\..\\..\\engine.dll", nullptr), "would not be unpacked"},
        {"a place with a drive root", twoPlaced("C:\\engine.dll", nullptr), "is not a path below the working folder"},
        {"a place on a drive without its root", twoPlaced("C:engine.dll", nullptr), "is not a path below the working folder"},
        {"a place with a leading backslash", twoPlaced("\\engine.dll", nullptr), "is not a path below the working folder"},
        {"a place that names a device", twoPlaced("levels\\COM1", nullptr), "a device name"},
        {"a place whose file is a device with an extension", twoPlaced("a\\nul.txt", nullptr), "a device name"},
        {"a place with a character Windows names cannot hold", twoPlaced("a?b.dll", nullptr), "holds a character"},
        {"a place with blanks around it", twoPlaced(" engine.dll", nullptr), "has blanks at its start or end"},
        {"a place without a file name", twoPlaced("plugins\\", nullptr), "has no file name"},
        {"a place too long for the working folder", twoPlaced(std::string(200, 'p') + ".dll", nullptr),
         "too long for a path below the working folder"},
        {"a placed runtime",
         [](TitlePlan& p) { p.items[0].place = "bin\\player.exe"; }, "only a further item can be placed"},
        {"two items placed at one path", twoPlaced("levels\\a.dll", "levels\\a.dll"),
         "'C:\\Title\\other\\engine.dll' at 'levels\\a.dll' and 'C:\\Title\\lib\\engine.dll' at 'levels\\a.dll' "
         "both become the file 'levels\\a.dll'"},
        {"two items placed at paths that differ only in case", twoPlaced("levels\\a.dll", "Levels\\A.DLL"),
         "both become the file 'levels\\a.dll'"},
        {"a placed item and the runtime of one name", twoPlaced("player.exe", nullptr),
         "both become the file 'player.exe'"},
        {"a file where a later item needs a folder", twoPlaced("x", "X\\y.dll"),
         "'C:\\Title\\other\\engine.dll' at 'X\\y.dll' needs the folder 'X' for the file 'X\\y.dll' in the working "
         "folder, where 'C:\\Title\\lib\\engine.dll' at 'x' becomes a file of that name"},
        {"a folder of an earlier item's path where a later item becomes a file", twoPlaced("x\\y.dll", "X"),
         "'C:\\Title\\other\\engine.dll' at 'X' becomes the file 'X' in the working folder, where "
         "'C:\\Title\\lib\\engine.dll' at 'x\\y.dll' needs a folder of that name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleInputs in;
        TitlePlan plan = in.ExplicitPlan();
        c.spoil(plan);
        const std::vector<std::string> before = FolderContents(in.HostPath("out"));
        const BuildOutcome built = Build(plan);
        EXPECT_EQ(built.status, qvbpack::kBuildFailed);
        EXPECT_NE(Joined(built.errors).find(c.message), std::string::npos) << Joined(built.errors);
        EXPECT_EQ(FolderContents(in.HostPath("out")), before);
    }
}

TEST(BuildTitle, FailedBuildKeepsTheOldTitle) {
    TitleInputs in;
    qvbtest::WriteHostFile(in.folder.Host("out/title.exe"), "the previous title");
    TitlePlan plan = in.ExplicitPlan();
    plan.items[2].source = in.HostPath("lib/gone.dll");
    EXPECT_EQ(Build(plan).status, qvbpack::kBuildFailed);
    EXPECT_EQ(ReadBytes(in.OutputHost()), "the previous title");
    EXPECT_EQ(FolderContents(in.HostPath("out")), std::vector<std::string>{"title.exe"});

    // A good build replaces it.
    EXPECT_EQ(Build(in.ExplicitPlan()).status, qvbpack::kBuildOk);
    EXPECT_NE(ReadBytes(in.OutputHost()), "the previous title");
    EXPECT_EQ(FolderContents(in.HostPath("out")), std::vector<std::string>{"title.exe"});
}

}  // namespace

namespace {

// Items are packed on worker threads; the title must not depend on how many. Many items of
// mixed sizes, so that workers finish out of order.
TEST(BuildTitle, SameBytesWhateverTheNumberOfPackingThreads) {
    TitleInputs in;
    TitlePlan plan = in.ExplicitPlan();
    std::uint32_t state = 99;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "data" + std::to_string(i) + ".bin";
        std::string bytes((i % 5 == 0 ? 400000 : 1000) + i * 37, '\0');
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(i % 2 == 0 ? 'a' + (state >> 16) % 4 : (state >> 16));
        }
        qvbtest::WriteHostFile(in.folder.Host(name), bytes);
        qvbpack::ItemSpec item;
        item.source = in.HostPath(name);
        item.storedPath = "C:\\Title\\data\\" + name;
        item.fileTime = qvbtest::kTimeA;
        plan.items.push_back(item);
    }
    std::string first;
    for (const char* threads : {"1", "2", "4", "7"}) {
        SCOPED_TRACE(threads);
        qvbtest::ScopedEnvironment environment;
        environment.Set("QVB_THREADS", threads);
        const BuildOutcome built = Build(plan);
        ASSERT_EQ(built.status, qvbpack::kBuildOk) << Joined(built.errors);
        const std::string bytes = ReadBytes(in.OutputHost());
        if (first.empty()) {
            first = bytes;
            EXPECT_TRUE(qvbpack::VerifyTitle(SystemPathOfHost(in.OutputHost())).empty());
        } else {
            EXPECT_TRUE(bytes == first) << "the title differs from the one packed on one thread";
        }
    }
    OpenedTitle title(in.OutputHost());
    ASSERT_TRUE(title.loaded);
    EXPECT_EQ(title.container.unpackList.Count(), 43);
    EXPECT_EQ(title.container.unpackList.At(3), "C:\\Title\\data\\data0.bin");
}

}  // namespace
