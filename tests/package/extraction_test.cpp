// Unpacking stored items into a working folder: real packages in real folders.
#include "package/file_container.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "package/extraction_pass.h"
#include "package/package_writer.h"
#include "platform/files.h"
#include "platform/system.h"
#include "scratch_folder.h"
#include "title_builder.h"

namespace fs = std::filesystem;
using qvbtest::DosTime;

namespace {

const std::uint32_t kTimeA = DosTime(2003, 5, 17, 14, 30, 12);
const std::uint32_t kTimeB = DosTime(1999, 12, 31, 23, 59, 58);
const std::uint32_t kTimeC = DosTime(2010, 1, 2, 3, 4, 6);

// Every regular file below folder, by its path relative to it with backslashes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string relative = fs::relative(entry.path(), folder).string();
        for (char& c : relative)
            if (c == '/') c = '\\';
        files[relative] = qvbtest::ReadHostFile(entry.path());
    }
    return files;
}

std::uint32_t LastWriteDos(const std::string& systemPath) {
    std::uint32_t value = 0;
    platform::GetLastWriteTimeDos(systemPath, value);
    return value;
}

// Records what the extraction pass does with the progress bar it is given.
class RecordingProgress : public platform::ProgressControl {
public:
    void SetRange(int low, int high) override { calls.push_back("range " + std::to_string(low) + "-" + std::to_string(high)); }
    void SetPosition(int position) override { calls.push_back("position " + std::to_string(position)); }
    void Repaint() override { calls.push_back("repaint"); }
    std::vector<std::string> calls;
};

// Moves the process's current folder for one test and puts it back.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : previous_(platform::GetCurrentFolder()) {
        platform::SetCurrentFolder(folder);
    }
    ~CurrentFolder() { platform::SetCurrentFolder(previous_); }

private:
    std::string previous_;
};

TEST(MakeTargetPath, MapsAStoredPathBelowTheWorkingFolder) {
    struct Case {
        const char* stored;
        const char* expected;  // below the working folder; null: unchanged
    };
    const Case cases[] = {
        {"", nullptr},
        {"C:\\Data\\pics\\bg.jpg", "C_\\Data\\pics\\bg.jpg"},
        {"  name.ini  ", "name.ini"},
        {"a:b:c", "a_b_c"},
        {"\\lead\\x.txt", "\\lead\\x.txt"},
        {"\ttab.txt", "\ttab.txt"},
    };
    TFileContainer container(false);
    container.workFolder = "C:\\Temp\\qvbrun_1\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string path = c.stored;
        container.MakeTargetPath(path);
        EXPECT_EQ(path, c.expected ? container.workFolder + c.expected : std::string(c.stored));
    }
}

TEST(ExtractItem, WritesOneItemWhereItsEntrySays) {
    struct Case {
        const char* title;
        std::function<std::vector<TPackageItem>(const qvbtest::ScratchFolder&)> items;
        std::string request;
        bool result;
        std::string target;                         // relative to the working folder; "" for none
        std::map<std::string, std::string> files;  // everything below the working folder afterwards
        std::uint32_t time;                          // of the target, when there is one
    };
    const std::string ini = "[qvb]\r\nkey=1\r\n";
    const auto iniItem = [ini](const qvbtest::ScratchFolder& s) {
        return std::vector<TPackageItem>{qvbtest::ZipItem(s, "C:\\build\\cfg\\name.ini", ini, kTimeA)};
    };
    const std::vector<Case> cases = {
        {"compressed item under its bare name", iniItem, "C:\\build\\cfg\\name.ini", true, "name.ini",
         {{"name.ini", ini}}, kTimeA},
        {"blanks around the name and another letter case find the entry; the target keeps the stored case",
         iniItem, "  c:\\BUILD\\Cfg\\NAME.INI  ", true, "name.ini", {{"name.ini", ini}}, kTimeA},
        {"raw item with placement bit 0 clear keeps its whole path",
         [](const qvbtest::ScratchFolder&) {
             return std::vector<TPackageItem>{qvbtest::RawItem("C:\\x\\y.dat", "raw bytes", kTimeB)};
         },
         "C:\\x\\y.dat", true, "C_\\x\\y.dat", {{"C_\\x\\y.dat", "raw bytes"}}, kTimeB},
        {"compressed item with its whole path is unpacked into the target's folder",
         [](const qvbtest::ScratchFolder& s) {
             return std::vector<TPackageItem>{qvbtest::ZipItem(s, "C:\\Data\\pics\\bg.jpg", "JFIF", kTimeC, 0)};
         },
         "C:\\Data\\pics\\bg.jpg", true, "C_\\Data\\pics\\bg.jpg", {{"C_\\Data\\pics\\bg.jpg", "JFIF"}}, kTimeC},
        {"altPath names the target instead of path",
         [](const qvbtest::ScratchFolder&) {
             TPackageItem item = qvbtest::RawItem("C:\\a\\orig.txt", "alt", kTimeA, 1);
             item.altPath = "D:\\b\\renamed.txt";
             return std::vector<TPackageItem>{item};
         },
         "C:\\a\\orig.txt", true, "renamed.txt", {{"renamed.txt", "alt"}}, kTimeA},
        {"altPath with placement bit 0 clear gives its whole path",
         [](const qvbtest::ScratchFolder&) {
             TPackageItem item = qvbtest::RawItem("C:\\a\\orig.txt", "alt", kTimeA, 0);
             item.altPath = "D:\\b\\renamed.txt";
             return std::vector<TPackageItem>{item};
         },
         "C:\\a\\orig.txt", true, "D_\\b\\renamed.txt", {{"D_\\b\\renamed.txt", "alt"}}, kTimeA},
        {"a relative altPath places a raw item at that path below the working folder, making its folders",
         [](const qvbtest::ScratchFolder&) {
             TPackageItem item = qvbtest::RawItem("C:\\game\\levels\\deep\\b.txt", "deep b", kTimeB, 0);
             item.altPath = "levels\\deep\\b.txt";
             return std::vector<TPackageItem>{item};
         },
         "C:\\game\\levels\\deep\\b.txt", true, "levels\\deep\\b.txt", {{"levels\\deep\\b.txt", "deep b"}}, kTimeB},
        // The member is named after the altPath, as the build names it, in an archive made by
        // hand after the ZIP format.
        {"a relative altPath places a zipped item whose member carries it",
         [](const qvbtest::ScratchFolder&) {
             TPackageItem item;
             item.path = "C:\\game\\levels\\map1.txt";
             item.altPath = "levels\\map1.txt";
             item.payload = qvbtest::DeflatedArchive("levels\\map1.txt", "map one\n", kTimeC);
             item.storage = 1;
             item.fileTime = kTimeC;
             return std::vector<TPackageItem>{item};
         },
         "C:\\game\\levels\\map1.txt", true, "levels\\map1.txt", {{"levels\\map1.txt", "map one\n"}}, kTimeC},
        {"an empty raw item gives an empty file with the entry's time",
         [](const qvbtest::ScratchFolder&) {
             return std::vector<TPackageItem>{qvbtest::RawItem("C:\\e\\empty.bin", "", kTimeC, 1)};
         },
         "C:\\e\\empty.bin", true, "empty.bin", {{"empty.bin", ""}}, kTimeC},
        {"a name without an entry", iniItem, "C:\\build\\cfg\\other.ini", false, "", {}, 0},
        {"an empty name", iniItem, "", false, "", {}, 0},
        {"a name of blanks only", iniItem, "   ", false, "", {}, 0},
        {"a name longer than a key can hold", iniItem, "C:\\" + std::string(300, 'n'), false, "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qvbtest::OpenTitle title;
        TPackageContents contents;
        contents.items = c.items(title.scratch);
        ASSERT_TRUE(title.Open(contents));

        std::string target = "untouched";
        EXPECT_EQ(title.container.ExtractItem(c.request, target), c.result);
        EXPECT_EQ(target, c.result ? title.container.workFolder + c.target : std::string("untouched"));
        EXPECT_EQ(FilesBelow(title.Work()), c.files);
        if (c.result) {
            EXPECT_EQ(LastWriteDos(title.container.workFolder + c.target), c.time);
        } else {
            EXPECT_FALSE(fs::exists(title.Work())) << "a failed item creates no folder";
        }
        EXPECT_TRUE(title.TempFolderEmpty()) << "the temporary archive is deleted";
    }
}

TEST(ExtractItem, ItemsOfSeveralMebibytesComeOutWholeFromThePackageInPlace) {
    // Larger than every copy step, and not a multiple of one, in both forms.
    std::string bytes(3 * 1024 * 1024 + 7, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\big\\packed.bin", bytes, kTimeA),
                      qvbtest::RawItem("C:\\big\\raw.bin", bytes, kTimeB, 1)};
    ASSERT_TRUE(title.Open(contents));
    // Where the package's position stands does not matter: every item is read at its offset.
    ASSERT_EQ(platform::SeekFile(title.container.handle, 0, platform::SeekOrigin::End),
              platform::FileSize(title.container.handle));

    for (const char* name : {"C:\\big\\packed.bin", "C:\\big\\raw.bin"}) {
        std::string target;
        EXPECT_TRUE(title.container.ExtractItem(name, target)) << name;
    }
    const std::map<std::string, std::string> expected = {{"packed.bin", bytes}, {"raw.bin", bytes}};
    EXPECT_EQ(FilesBelow(title.Work()), expected);
    EXPECT_EQ(LastWriteDos(title.container.workFolder + "packed.bin"), kTimeA);
    EXPECT_EQ(LastWriteDos(title.container.workFolder + "raw.bin"), kTimeB);
    EXPECT_TRUE(title.TempFolderEmpty()) << "nothing is copied out of the package first";
}

// Stored names come from the package; none of them may put a file anywhere but below the
// working folder, or open a device.
TEST(ExtractItem, RefusesTargetsOutsideTheWorkingFolder) {
    struct Case {
        const char* title;
        std::string path;
        std::string altPath;
        std::uint32_t placement;
    };
    const std::vector<Case> cases = {
        {"'..' components in the stored path", "C:\\x\\..\\..\\..\\evil.txt", "", 0},
        {"'..' components in altPath", "C:\\ok.txt", "C:\\..\\..\\evil.txt", 0},
        {"a bare name of '..' keeps the whole path", "C:\\x\\..", "", 1},
        {"forward slashes climb as well", "C:/../../evil.txt", "", 0},
        {"dots and blanks only", "C:\\x\\. .\\...\\evil.txt", "", 0},
        {"a device name", "C:\\x\\CON", "", 1},
        {"a device name with an extension", "C:\\x\\nul.txt", "", 1},
        {"a device name in a folder component", "C:\\com1\\evil.txt", "", 0},
        {"a target path of 260 characters or more", "C:\\" + std::string(250, 'a') + ".txt", "", 0},
        // Relative altPaths, which name a place below the working folder: only places inside it.
        {"a relative altPath that climbs", "C:\\ok.txt", "..\\x", 0},
        {"a relative altPath that climbs out of its own folder", "C:\\ok.txt", "a\\..\\..\\x", 0},
        {"a relative altPath with a leading backslash", "C:\\ok.txt", "\\x", 0},
        {"a relative altPath with a leading slash", "C:\\ok.txt", "/x", 0},
        {"a relative altPath on a drive without its root", "C:\\ok.txt", "C:x", 0},
        {"a relative altPath that names a device", "C:\\ok.txt", "levels\\COM1", 0},
        {"a relative altPath whose file is a device with an extension", "C:\\ok.txt", "a\\nul.txt", 0},
        {"a relative altPath of 259 characters", "C:\\ok.txt", std::string(255, 'a') + ".txt", 0},
    };
    for (const Case& c : cases) {
        // Raw, and zipped with the member named after the name the target comes from, as the
        // build names it, so that nothing but the target's own rules can refuse it.
        for (const bool zipped : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (zipped ? ", zipped" : ", raw"));
            qvbtest::OpenTitle title;
            TPackageContents contents;
            TPackageItem item = qvbtest::RawItem(c.path, "evil", kTimeA, c.placement);
            item.altPath = c.altPath;
            if (zipped) {
                item.payload = qvbtest::DeflatedArchive(c.altPath.empty() ? c.path : c.altPath, "evil", kTimeA);
                item.storage = 1;
            }
            contents.items = {item};
            ASSERT_TRUE(title.Open(contents));

            std::string target;
            EXPECT_FALSE(title.container.ExtractItem(c.path, target));
            EXPECT_TRUE(target.empty());
            EXPECT_FALSE(fs::exists(title.Work()));
            // Nothing anywhere in the scratch folder but the package and the empty temporary folder.
            const auto files = FilesBelow(title.scratch.Host());
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files.begin()->first, "title.exe");
        }
    }
}

TEST(ExtractItem, RefusesNamesThatAreOnlyUnsafe) {
    const char* safe[] = {"C:\\a\\b.txt", "name.ini", "C_\\x\\y.dat", "a..b", ".hidden", "console.txt", "com10",
                          "lpt0.txt", "x.con", "levels\\map1.txt", "a\\b\\c.dll", "C:/a/b.txt", "ab:c"};
    const char* unsafe[] = {"..", "a\\..\\b", "a/../b", "...", ". .", "CON", "con.txt", "Nul", "aux.a.b", "COM1",
                            "lpt9.log", "prn ", "CONIN$", "x\\.\\y", "\\x", "/x", " \\x", "C:x", "c:", "C:..\\x"};
    for (const char* name : safe) EXPECT_TRUE(IsSafeTargetName(name)) << name;
    for (const char* name : unsafe) EXPECT_FALSE(IsSafeTargetName(name)) << name;
}

// The offset and the length prefix of a record come from the package as well.
TEST(ExtractItem, RecordsThatDoNotLieInTheFileFailBeforeAnythingIsWritten) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::RawItem("C:\\good.txt", "good", kTimeA, 1)};
    ASSERT_TRUE(title.Open(contents));
    const std::int64_t size = platform::FileSize(title.container.handle);
    ASSERT_GT(size, 0);

    struct Case {
        const char* title;
        std::uint32_t offset;
    };
    const Case cases[] = {
        {"offset beyond the end", static_cast<std::uint32_t>(size) + 100},
        {"offset far beyond the end", 0xFFFFFFF0u},
        {"length prefix cut by the end of the file", static_cast<std::uint32_t>(size) - 2},
        // The program image begins with "MZ" and filler bytes: read as a length, far more than
        // the file holds.
        {"length prefix larger than the bytes left", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TFileContainerTreeEntry entry;
        SetRecordText(entry.path, "C:\\bad.bin");
        entry.offset = c.offset;
        entry.placement = 1;
        while (title.container.entries.Find(entry)) title.container.entries.Remove(entry);
        ASSERT_TRUE(title.container.entries.Insert(entry));

        std::string target;
        EXPECT_FALSE(title.container.ExtractItem("C:\\bad.bin", target));
        EXPECT_FALSE(fs::exists(title.Work()));
    }
    std::string target;
    EXPECT_TRUE(title.container.ExtractItem("C:\\good.txt", target)) << "the other items stay readable";
    EXPECT_EQ(qvbtest::ReadHostFile(title.Work("good.txt")), "good");
}

TEST(ExtractItem, NeedsAnOpenPackageAndAWorkingFolder) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::RawItem("C:\\good.txt", "good", kTimeA, 1)};
    ASSERT_TRUE(title.Open(contents));
    std::string target;

    title.container.workFolder.clear();
    EXPECT_FALSE(title.container.ExtractItem("C:\\good.txt", target)) << "no working folder: nothing relative";
    EXPECT_FALSE(fs::exists(title.scratch.Host("good.txt")));

    title.container.workFolder = title.scratch.System("work\\");
    platform::CloseFile(title.container.handle);
    title.container.handle = platform::kNoFile;
    EXPECT_FALSE(title.container.ExtractItem("C:\\good.txt", target));
    EXPECT_FALSE(fs::exists(title.Work()));
}

TEST(ExtractItem, AnExistingTargetIsKeptUntouched) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\build\\name.ini", "new", kTimeA),
                      qvbtest::RawItem("C:\\build\\raw.bin", "new raw", kTimeA, 1)};
    ASSERT_TRUE(title.Open(contents));
    qvbtest::WriteHostFile(title.Work("name.ini"), "old");
    qvbtest::WriteHostFile(title.Work("raw.bin"), "");

    for (const char* name : {"C:\\build\\name.ini", "C:\\build\\raw.bin"}) {
        std::string target;
        EXPECT_TRUE(title.container.ExtractItem(name, target)) << name;
        EXPECT_FALSE(target.empty());
    }
    EXPECT_EQ(qvbtest::ReadHostFile(title.Work("name.ini")), "old");
    EXPECT_EQ(qvbtest::ReadHostFile(title.Work("raw.bin")), "") << "even an empty leftover counts as present";
    EXPECT_TRUE(title.TempFolderEmpty());
}

TEST(ExtractItem, AWorkingFolderWithoutADriveUnpacksIntoTheTargetsFolder) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\build\\name.ini", "ini", kTimeA),
                      qvbtest::ZipItem(title.scratch, "C:\\deep\\x\\pic.gif", "GIF89a", kTimeB, 0)};
    ASSERT_TRUE(title.Open(contents));
    // "\path\work\": rooted but without a drive letter, as a folder on a network path has none.
    // Such a path names a folder on the current folder's drive, so the current folder moves
    // into the scratch folder for the test.
    CurrentFolder current(title.scratch.System());
    title.container.workFolder = title.container.workFolder.substr(2);
    ASSERT_EQ(title.container.workFolder[0], '\\');

    std::string target;
    EXPECT_TRUE(title.container.ExtractItem("C:\\build\\name.ini", target));
    EXPECT_TRUE(title.container.ExtractItem("C:\\deep\\x\\pic.gif", target));
    const std::map<std::string, std::string> expected = {{"name.ini", "ini"}, {"C_\\deep\\x\\pic.gif", "GIF89a"}};
    EXPECT_EQ(FilesBelow(title.Work()), expected);
}

TEST(ExtractionPass, SevenItemsMoveTheBarInSevenSteps) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    std::map<std::string, std::string> expected;
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "item" + std::to_string(i) + ".dat";
        contents.items.push_back(qvbtest::ZipItem(title.scratch, "C:\\build\\" + name, "content " + name, kTimeA));
        contents.unpackNames.push_back("C:\\build\\" + name);
        expected[name] = "content " + name;
    }
    ASSERT_TRUE(title.Open(contents));
    RecordingProgress bar;
    TProgressBarObserver observer(bar);

    qvbtest::RunListedPass(title.container, &observer);

    std::vector<std::string> calls;
    for (int position : {14, 28, 42, 57, 71, 85, 100}) {
        calls.push_back("position " + std::to_string(position));
        calls.push_back("repaint");
    }
    EXPECT_EQ(bar.calls, calls);
    EXPECT_EQ(FilesBelow(title.Work()), expected);
    EXPECT_TRUE(title.TempFolderEmpty());
    EXPECT_NE(title.container.handle, platform::kNoFile) << "the pass leaves the package open";
}

TEST(ExtractionPass, AMissingEntryStillAdvancesTheBarAndTheRestFollows) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\a\\first.txt", "1", kTimeA),
                      qvbtest::ZipItem(title.scratch, "C:\\c\\third.txt", "3", kTimeA)};
    contents.unpackNames = {"C:\\a\\first.txt", "C:\\b\\missing.txt", "C:\\c\\third.txt"};
    ASSERT_TRUE(title.Open(contents));
    RecordingProgress bar;
    TProgressBarObserver observer(bar);

    qvbtest::RunListedPass(title.container, &observer);

    const std::vector<std::string> calls = {"position 33", "repaint", "position 66", "repaint", "position 100",
                                            "repaint"};
    EXPECT_EQ(bar.calls, calls);
    const std::map<std::string, std::string> expected = {{"first.txt", "1"}, {"third.txt", "3"}};
    EXPECT_EQ(FilesBelow(title.Work()), expected);
}

TEST(ExtractionPass, EqualFileNamesFromTwoFoldersKeepTheFirst) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\one\\same.txt", "first", kTimeA),
                      qvbtest::ZipItem(title.scratch, "C:\\two\\same.txt", "second", kTimeB)};
    contents.unpackNames = {"C:\\one\\same.txt", "C:\\two\\same.txt"};
    ASSERT_TRUE(title.Open(contents));

    qvbtest::RunListedPass(title.container);

    const std::map<std::string, std::string> expected = {{"same.txt", "first"}};
    EXPECT_EQ(FilesBelow(title.Work()), expected);
    EXPECT_EQ(LastWriteDos(title.container.workFolder + "same.txt"), kTimeA);
    std::string target;
    EXPECT_TRUE(title.container.ExtractItem("C:\\two\\same.txt", target)) << "the second finds its target present";
}

TEST(ExtractionPass, UnlistedItemsStayInThePackage) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\a\\listed.txt", "listed", kTimeA),
                      qvbtest::RawItem("C:\\a\\picture.jpg", "JFIF", kTimeA)};
    contents.unpackNames = {"C:\\a\\listed.txt"};
    ASSERT_TRUE(title.Open(contents));

    qvbtest::RunListedPass(title.container);

    const std::map<std::string, std::string> expected = {{"listed.txt", "listed"}};
    EXPECT_EQ(FilesBelow(title.Work()), expected);
}

TEST(ExtractionPass, AnEmptyListTouchesNeitherTheBarNorTheDisk) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\a\\unlisted.txt", "x", kTimeA)};
    ASSERT_TRUE(title.Open(contents));
    RecordingProgress bar;
    TProgressBarObserver observer(bar);

    qvbtest::RunListedPass(title.container, &observer);

    EXPECT_TRUE(bar.calls.empty());
    EXPECT_FALSE(fs::exists(title.Work()));
}

TEST(ExtractionPass, RunsWithoutAProgressObserver) {
    qvbtest::OpenTitle title;
    TPackageContents contents;
    contents.items = {qvbtest::ZipItem(title.scratch, "C:\\a\\one.txt", "1", kTimeA)};
    contents.unpackNames = {"C:\\a\\one.txt"};
    ASSERT_TRUE(title.Open(contents));
    qvbtest::RunListedPass(title.container, nullptr);

    EXPECT_EQ(qvbtest::ReadHostFile(title.Work("one.txt")), "1");
}

}  // namespace

namespace {

TEST(UnpackTitle, UnpacksLikeTheLauncherAndStartsNothing) {
    for (const bool everyItem : {false, true}) {
        SCOPED_TRACE(everyItem ? "every item" : "listed items");
        qvbtest::OpenTitle title;
        TPackageContents contents;
        contents.runtimePath = "C:\\a\\run.exe";
        contents.items = {qvbtest::ZipItem(title.scratch, "C:\\a\\run.exe", "MZ runtime", kTimeA),
                          qvbtest::ZipItem(title.scratch, "C:\\a\\listed.txt", "listed", kTimeA),
                          qvbtest::RawItem("C:\\a\\pics\\cover.jpg", "JFIF", kTimeB),
                          qvbtest::ZipItem(title.scratch, "C:\\b\\extra.ini", "extra", kTimeC)};
        contents.unpackNames = {"C:\\a\\run.exe", "c:\\A\\LISTED.TXT"};
        ASSERT_TRUE(title.Write(contents));
        RecordingProgress bar;
        TProgressBarObserver observer(bar);

        TPassResult result;
        EXPECT_TRUE(UnpackTitle(title.container, title.PackagePath(), everyItem, &observer, result));
        EXPECT_EQ(result.count, everyItem ? 4 : 2);
        EXPECT_EQ(result.Failed(), 0);

        std::map<std::string, std::string> expected = {{"run.exe", "MZ runtime"}, {"listed.txt", "listed"}};
        if (everyItem) {
            expected["C_\\a\\pics\\cover.jpg"] = "JFIF";
            expected["extra.ini"] = "extra";
        }
        EXPECT_EQ(FilesBelow(title.Work()), expected);
        const std::vector<std::string> calls = {"position 50", "repaint", "position 100", "repaint"};
        EXPECT_EQ(bar.calls, calls) << "only the listed items move the bar";
        EXPECT_EQ(title.container.handle, platform::kNoFile);
        EXPECT_FALSE(title.container.lastLaunch.runtimeStarted);
        if (everyItem) {
            EXPECT_EQ(LastWriteDos(title.container.workFolder + "C_\\a\\pics\\cover.jpg"), kTimeB);
        }
    }
}

TEST(UnpackTitle, FailsForAFileWithoutAPackage) {
    qvbtest::OpenTitle title;
    qvbtest::WriteHostFile(title.scratch.Host("title.exe"), qvbtest::FakeProgramImage());
    TPassResult result;
    EXPECT_FALSE(UnpackTitle(title.container, title.PackagePath(), true, nullptr, result));
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(title.container.handle, platform::kNoFile);
    EXPECT_FALSE(fs::exists(title.Work()));
}


// An item whose own name is sound but whose archive member is named after a device: the member
// is refused, nothing is written under either name, and the item fails.
TEST(ExtractItem, AMemberNamedAfterADeviceFailsTheItem) {
    for (const char* member : {"aux.txt", "COM1"}) {
        SCOPED_TRACE(member);
        qvbtest::OpenTitle title;
        TPackageItem item;
        item.path = "C:\\Title\\data.txt";
        item.payload = qvbtest::ZipPayload(title.scratch, member, "for the device\n", kTimeA);
        ASSERT_FALSE(item.payload.empty());
        item.placement = 1;
        item.storage = 1;
        item.fileTime = kTimeA;
        TPackageContents contents;
        contents.items = {item};
        contents.unpackNames = {item.path};
        ASSERT_TRUE(title.Open(contents));
        std::string target;
        EXPECT_FALSE(title.container.ExtractItem(item.path, target));
        EXPECT_TRUE(target.empty());
        EXPECT_TRUE(FilesBelow(title.Work()).empty());
    }
}

}  // namespace
