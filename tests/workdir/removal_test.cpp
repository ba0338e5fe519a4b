// Removal of working folders, on real trees in real folders.
#include "workdir/removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/path_helpers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/links.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "file_hold.h"
#include "link_scratch.h"
#include "scoped_environment.h"
#include "scratch_folder.h"
#include "workdir/naming.h"

namespace fs = std::filesystem;
using qvbtest::FileHold;
using qvbtest::LinkScratch;

namespace {

constexpr char kMarker[] = "fgk579434l.dat";

bool Exists(const std::string& systemPath) { return platform::GetAttributes(systemPath) != platform::kNoAttributes; }

bool IsLinkEntry(const std::string& systemPath) {
    const std::uint32_t attributes = platform::GetAttributes(systemPath);
    return attributes != platform::kNoAttributes && (attributes & platform::kAttrReparsePoint) != 0;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::vector<std::string> Strings(const TUSStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// A working folder "qvbrun_7" in a scratch folder of its own; the test's current folder is
// restored afterwards, since the removal moves it.
class RemovalTest : public ::testing::Test {
protected:
    void SetUp() override { savedFolder_ = platform::GetCurrentFolder(); }
    void TearDown() override { platform::SetCurrentFolder(savedFolder_); }

    // The working folder, without a trailing backslash.
    std::string Work() const { return scratch_.System("qvbrun_7"); }
    std::string Work(const std::string& relative) const { return Work() + "\\" + relative; }
    void Make(const std::string& relative, const std::string& bytes = "data") {
        qvbtest::WriteHostFile(scratch_.Host("qvbrun_7\\" + relative), bytes);
    }
    void MakeFolder(const std::string& relative) { fs::create_directories(scratch_.Host("qvbrun_7\\" + relative)); }

    // Every entry left below the working folder, relative, in byte order.
    std::vector<std::string> Remaining() const {
        std::vector<std::string> out;
        std::error_code ec;
        const fs::path root = scratch_.Host("qvbrun_7");
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::string relative = fs::relative(it->path(), root).string();
            std::replace(relative.begin(), relative.end(), '/', '\\');
            out.push_back(relative);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    qvbtest::ScratchFolder scratch_;

private:
    std::string savedFolder_;
};

// ---- Path tests -------------------------------------------------------------------------------

TEST(DriveRoot, IsABareDriveWithOrWithoutItsBackslash) {
    struct Case {
        const char* path;
        char expected;
    };
    const Case cases[] = {
        {"C:", 'C'},       {"c:\\", 'c'},  {"Z:\\", 'Z'},  {"C:\\a", 0}, {"C:/", 0},  {"1:\\", 0},
        {"C", 0},          {"", 0},        {"\\\\", 0},   {"CC:", 0},   {":\\", 0}, {"C:\\\\", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDriveRoot(c.path), c.expected) << c.path;
    EXPECT_EQ(IsDriveRoot(nullptr), 0);
}

TEST(StrictAncestor, NeedsABackslashAndMoreBehindTheFolder) {
    struct Case {
        const char* folder;
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"C:\\Temp", "C:\\Temp\\qvbrun_1", true},
        {"c:\\temp", "C:\\TEMP\\qvbrun_1", true},       // without case
        {"C:\\Temp", "C:\\Temp\\qvbrun_1\\Sub", true},  // any depth
        {"C:", "C:\\Temp", true},
        {"C:\\", "C:\\Temp", false},                     // a trailing backslash never is one
        {"C:\\Temp", "C:\\Temp", false},
        {"C:\\Temp", "C:\\Temp\\", false},               // nothing behind the backslash
        {"C:\\Temp", "C:\\Tempest\\x", false},           // a prefix, but not a folder of it
        {"C:\\Temp\\qvbrun_1", "C:\\Temp", false},
        {"D:\\Temp", "C:\\Temp\\x", false},
        {"", "\\x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStrictAncestor(c.folder, c.path), c.expected) << c.folder << " / " << c.path;
    EXPECT_FALSE(IsStrictAncestor(nullptr, "C:\\x"));
    EXPECT_FALSE(IsStrictAncestor("C:", nullptr));
}

TEST(WorkFolderPath, AcceptsOnlyANumberedWorkingFolderBelowADrive) {
    const std::string longBase = "C:\\" + std::string(240, 'd') + "\\";
    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\qvbrun_2", true},
        {"c:\\temp\\qvbrun_1000", true},
        {"Z:\\qvbrun_3", true},
        {"C:\\Temp\\QVBRUN_4", true},
        {longBase + "qvbrun_1", true},
        {"", false},
        {"C:", false},
        {"C:\\", false},
        {"C:\\Temp", false},                        // the temporary folder, or any other
        {"C:\\Temp\\qvbrun_", false},               // no number
        {"C:\\Temp\\qvbrun_1a", false},
        {"C:\\Temp\\qvbrun_-1", false},
        {"C:\\Temp\\xqvbrun_1", false},
        {"C:\\Temp\\qvbrun_1\\Sub", false},         // below a working folder is not one
        {"qvbrun_1", false},                        // relative
        {"Temp\\qvbrun_1", false},
        {"\\Temp\\qvbrun_1", false},                // no drive
        {"C:qvbrun_1", false},                      // the drive's current folder
        {"\\\\server\\share\\qvbrun_1", false},     // network
        {"\\\\?\\C:\\Temp\\qvbrun_1", false},
        {"C:\\Temp\\..\\qvbrun_1", false},          // climbs out
        {"C:\\Temp\\.\\qvbrun_1", false},
        {"C:\\Temp\\...\\qvbrun_1", false},         // dots alone lose their meaning on the way in
        {"C:\\Temp\\. \\qvbrun_1", false},
        {"C:\\Temp\\\\qvbrun_1", false},            // empty component
        {"C:/Temp/qvbrun_1", false},                // the other separator
        {"C:\\Temp\\x/..\\qvbrun_1", false},
        {"C:\\Temp\\qvbrun_*", false},              // wildcards reach other entries
        {"C:\\Temp\\*\\qvbrun_1", false},
        {"C:\\Te?p\\qvbrun_1", false},
        {"C:\\Temp\\qvbrun_1:stream", false},
        {"C:\\Temp\\qvbrun_1\\", false},            // given without its trailing backslash
        {longBase + "qvbrun_12345678901234567", false},  // 260 characters
        {std::string("C:\\Temp\\qvbrun_1\0x", 18), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWorkFolderPath(c.path), c.expected) << c.path;
}

// ---- The shell's request and the current folder -----------------------------------------------

TEST(ShellDeleteRequest, IsASilentPermanentDeleteOfOnePath) {
    const platform::ShellFileRequest silent = MakeShellDeleteRequest("C:\\Temp\\qvbrun_1", true);
    EXPECT_EQ(silent.operation, 3u);
    EXPECT_EQ(silent.flags, 0x0214u);
    EXPECT_STREQ(silent.source, "C:\\Temp\\qvbrun_1");
    for (std::size_t i = std::strlen("C:\\Temp\\qvbrun_1"); i < sizeof silent.source; ++i)
        ASSERT_EQ(silent.source[i], '\0') << i;

    EXPECT_EQ(MakeShellDeleteRequest("C:\\x", false).flags, 0u);

    // At most 260 characters go in, so the list still ends in two NULs.
    const std::string longPath = "C:\\" + std::string(300, 'x');
    const platform::ShellFileRequest cut = MakeShellDeleteRequest(longPath.c_str(), true);
    EXPECT_EQ(std::string(cut.source, 260), longPath.substr(0, 260));
    EXPECT_EQ(cut.source[260], '\0');
    EXPECT_EQ(cut.source[261], '\0');
}

TEST_F(RemovalTest, MovingUpStepsToTheParentAndStopsBeforeTheBareDrive) {
    MakeFolder("a\\b");
    ASSERT_TRUE(platform::SetCurrentFolder(Work("a\\b")));
    char out[kMaxPath] = "untouched";
    EXPECT_TRUE(MoveCurrentFolderUp(out));
    EXPECT_EQ(Upper(out), Upper(Work("a")));
    EXPECT_EQ(Upper(platform::GetCurrentFolder()), Upper(Work("a")));
    EXPECT_TRUE(MoveCurrentFolderUp(nullptr));
    EXPECT_EQ(Upper(platform::GetCurrentFolder()), Upper(Work()));

    // Climbing ends below the drive: the last step would give "C:", which is not taken.
    std::vector<std::string> seen;
    while (MoveCurrentFolderUp(out)) seen.push_back(platform::GetCurrentFolder());
    EXPECT_FALSE(seen.empty());
    EXPECT_NE(IsDriveRoot(out), 0) << out;
    EXPECT_EQ(IsDriveRoot(platform::GetCurrentFolder().c_str()), 0);

    // At the drive root nothing moves.
    ASSERT_TRUE(platform::SetCurrentFolder("c:\\"));
    std::strcpy(out, "untouched");
    EXPECT_FALSE(MoveCurrentFolderUp(out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_NE(IsDriveRoot(platform::GetCurrentFolder().c_str()), 0);
}

TEST_F(RemovalTest, ShellDeleteMovesTheCurrentFolderOutOfTheTree) {
    Make("a.txt");
    Make("Sub\\Deep\\c.txt");
    ASSERT_TRUE(platform::SetCurrentFolder(Work("Sub\\Deep")));
    EXPECT_TRUE(ShellDeleteTree(Work().c_str(), true));
    EXPECT_FALSE(Exists(Work()));
    EXPECT_TRUE(IsStrictAncestor(platform::GetCurrentFolder().c_str(), Work().c_str())) << platform::GetCurrentFolder();
}

TEST_F(RemovalTest, ShellDeleteOfAMissingFolderFails) {
    EXPECT_FALSE(ShellDeleteTree(Work().c_str(), true));
    EXPECT_FALSE(ShellDeleteTree(nullptr, true));
}

// ---- Listing -----------------------------------------------------------------------------------

TEST_F(RemovalTest, SubfoldersComeRelativeUpperCasedAndAfterTheirParents) {
    MakeFolder("Bilder\\Klein");
    MakeFolder("alpha\\x\\y");
    MakeFolder("Zeta");
    TUSStrings out;
    out.Add("stale");

    ListSubfolders(Work(), out, false, true);
    const std::vector<std::string> listed = Strings(out);
    EXPECT_EQ(Sorted(listed), (std::vector<std::string>{"\\ALPHA", "\\ALPHA\\X", "\\ALPHA\\X\\Y", "\\BILDER",
                                                        "\\BILDER\\KLEIN", "\\ZETA"}));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string parent = listed[i].substr(0, listed[i].rfind('\\'));
        if (parent.empty()) continue;
        const auto at = std::find(listed.begin(), listed.end(), parent);
        ASSERT_NE(at, listed.end()) << listed[i];
        EXPECT_LT(at - listed.begin(), static_cast<std::ptrdiff_t>(i)) << listed[i] << " before its parent";
    }

    ListSubfolders(Work(), out, true, true);
    EXPECT_EQ(Strings(out), (std::vector<std::string>{"\\ALPHA", "\\ALPHA\\X", "\\ALPHA\\X\\Y", "\\BILDER",
                                                      "\\BILDER\\KLEIN", "\\ZETA"}));

    ListSubfolders(Work(), out, true, false);
    EXPECT_EQ(Strings(out), (std::vector<std::string>{"\\ALPHA", "\\BILDER", "\\ZETA"}));

    // With the trailing backslash the entries simply lose their leading one.
    ListSubfolders(Work() + "\\", out, true, false);
    EXPECT_EQ(Strings(out), (std::vector<std::string>{"ALPHA", "BILDER", "ZETA"}));

    ListSubfolders("", out, false, true);
    EXPECT_EQ(out.Count(), 0);
}

TEST_F(RemovalTest, FilesOfEveryKindAreListedOnceWhateverThePatterns) {
    Make("a.txt");
    Make(".hidden");
    Make("Sub\\b.dat");
    Make("Sub\\Deep\\c.txt");
    platform::SetAttributes(Work("a.txt"), platform::kAttrHidden);
    platform::SetAttributes(Work("Sub\\b.dat"), platform::kAttrSystem | platform::kAttrReadOnly);
    TUSStrings patterns;
    patterns.Add("*.*");
    patterns.Add("*.txt");  // matches again what "*.*" found
    TUSStrings out;
    out.Add("stale");

    ListFiles(Work(), patterns, true, out);
    EXPECT_EQ(Sorted(Strings(out)), Sorted({Work("a.txt"), Work(".hidden"), Work("Sub\\b.dat"), Work("Sub\\Deep\\c.txt")}));

    ListFiles(Work(), patterns, false, out);
    EXPECT_EQ(Sorted(Strings(out)), Sorted({Work("a.txt"), Work(".hidden")}));

    TUSStrings onlyText;
    onlyText.Add("*.txt");
    ListFiles(Work(), onlyText, true, out);
    EXPECT_EQ(Sorted(Strings(out)), Sorted({Work("a.txt"), Work("Sub\\Deep\\c.txt")}));
}

TEST_F(RemovalTest, TheWorkerReplacesBothListsAndEndsWithOne) {
    Make("a.txt");
    Make("Sub\\b.txt");
    cleanupFiles.Add("stale file");
    cleanupFolders.Add("\\STALE");

    TReaderThread reader;
    EXPECT_TRUE(reader.rootFolder.empty());
    reader.rootFolder = Work();
    EXPECT_EQ(reader.ExitCode(), platform::Thread::kStillActive);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(reader.Wait());
    EXPECT_EQ(reader.ExitCode(), 1u);
    EXPECT_EQ(Sorted(Strings(cleanupFiles)), Sorted({Work("a.txt"), Work("Sub\\b.txt")}));
    EXPECT_EQ(Strings(cleanupFolders), (std::vector<std::string>{"\\SUB"}));
}

TEST_F(RemovalTest, AFailedFolderRemovalLeavesItsErrorClass) {
    Make("Full\\a.txt");
    EXPECT_FALSE(platform::RemoveFolder(Work("Full")));
    EXPECT_EQ(platform::ErrorNumberOf(platform::LastSystemError()), EACCES);
    EXPECT_FALSE(platform::RemoveFolder(Work("Missing")));
    EXPECT_EQ(platform::ErrorNumberOf(platform::LastSystemError()), ENOENT);
}

// ---- RemoveWorkFolder --------------------------------------------------------------------------

TEST_F(RemovalTest, TheShellAloneDeletesAFreeTree) {
    Make("a.txt");
    Make("Sub\\b.txt");
    Make("Sub\\Deep\\c.txt");
    platform::SetReadOnly(Work("Sub\\b.txt"), true);
    // The worker would empty these first; left as they are, they show that none ran.
    cleanupFiles.Clear();
    cleanupFolders.Clear();
    cleanupFiles.Add("before");

    EXPECT_TRUE(RemoveWorkFolder((Work() + "\\").c_str()));
    EXPECT_FALSE(Exists(Work()));
    EXPECT_EQ(Strings(cleanupFiles), (std::vector<std::string>{"before"}));
    EXPECT_EQ(cleanupFolders.Count(), 0);
    EXPECT_FALSE(Exists(Work(kMarker)));
}

TEST_F(RemovalTest, TheCurrentFolderEndsAtTheDriveRoot) {
    Make("Sub\\a.txt");
    ASSERT_TRUE(platform::SetCurrentFolder(Work("Sub")));
    EXPECT_TRUE(RemoveWorkFolder((Work() + "\\").c_str()));
    const std::string current = platform::GetCurrentFolder();
    EXPECT_NE(IsDriveRoot(current.c_str()), 0) << current;
#ifdef _WIN32
    EXPECT_EQ(Upper(current), "C:\\");
#endif
}

TEST_F(RemovalTest, AHeldFileStopsTheShellAndEverythingElseGoes) {
    Make("a.txt");
    Make("Sub\\held.txt");
    Make("Sub\\other.txt");
    Make("Sub\\Deep\\c.txt");
    Make("Other\\x.txt");
    Make("Other\\Inner\\y.txt");
    FileHold hold(scratch_, Work("Sub\\held.txt"), scratch_.Host("qvbrun_7\\Sub\\held.txt"));
    if (!hold.Held()) GTEST_SKIP() << hold.Why();

    EXPECT_FALSE(RemoveWorkFolder((Work() + "\\").c_str()));
    EXPECT_EQ(Remaining(), (std::vector<std::string>{"Sub", "Sub\\held.txt", kMarker}));
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host(std::string("qvbrun_7\\") + kMarker)), "");
    // The shell may have deleted much before it gave up; what it left was listed.
    EXPECT_NE(cleanupFiles.IndexOf(Work("Sub\\held.txt")), NotFound);
    EXPECT_NE(cleanupFolders.IndexOf("\\SUB"), NotFound);

    // Asked again while the file is still held: the same outcome, with one fresh marker.
    qvbtest::WriteHostFile(scratch_.Host(std::string("qvbrun_7\\") + kMarker), "earlier");
    Make("Sub\\late.txt");
    EXPECT_FALSE(RemoveWorkFolder((Work() + "\\").c_str()));
    EXPECT_EQ(Remaining(), (std::vector<std::string>{"Sub", "Sub\\held.txt", kMarker}));

    // Once the file is free, the rest goes, marker and all.
    hold.Release();
    Make("Sub\\b.txt");
    platform::SetReadOnly(Work("Sub\\b.txt"), true);
    EXPECT_TRUE(RemoveWorkFolder((Work() + "\\").c_str()));
    EXPECT_FALSE(Exists(Work()));
}

TEST_F(RemovalTest, TheManualRemovalTakesReadOnlyHiddenAndSystemFiles) {
    Make("a.txt");
    Make(".profile");  // hidden on the host port
    Make("Sub\\b.txt");
    Make("Sub\\Deep\\c.txt");
    platform::SetAttributes(Work("a.txt"), platform::kAttrHidden);
    platform::SetReadOnly(Work("Sub\\b.txt"), true);
    platform::SetAttributes(Work("Sub\\Deep\\c.txt"), platform::kAttrSystem);
    ASSERT_NE(platform::GetAttributes(Work("Sub\\b.txt")) & platform::kAttrReadOnly, 0u);

    EXPECT_TRUE(RemoveTreeManually(Work()));
    EXPECT_FALSE(Exists(Work()));
    EXPECT_EQ(Sorted(Strings(cleanupFiles)),
              Sorted({Work("a.txt"), Work(".profile"), Work("Sub\\b.txt"), Work("Sub\\Deep\\c.txt")}));
    // Walked from the end: F\SUB\DEEP goes before F\SUB.
    EXPECT_EQ(Strings(cleanupFolders), (std::vector<std::string>{"\\SUB", "\\SUB\\DEEP"}));
}

TEST_F(RemovalTest, UpperCasedFolderNamesStillReachMixedCaseFolders) {
    Make("Bilder\\x.jpg");
    Make("Bilder\\Klein\\y.jpg");
    MakeFolder("Leer");
    EXPECT_TRUE(RemoveTreeManually(Work()));
    EXPECT_FALSE(Exists(Work()));
    EXPECT_EQ(Sorted(Strings(cleanupFolders)), (std::vector<std::string>{"\\BILDER", "\\BILDER\\KLEIN", "\\LEER"}));
}

TEST_F(RemovalTest, AFolderThatIsGoneGivesFalseAndNoMarker) {
    EXPECT_FALSE(RemoveWorkFolder((Work() + "\\").c_str()));
    EXPECT_FALSE(Exists(Work()));
    EXPECT_TRUE(fs::is_empty(scratch_.Host()));
}

TEST_F(RemovalTest, WhatIsNoWorkingFolderIsRefusedAndKept) {
    qvbtest::ScopedEnvironment environment;
    // The temporary folder itself, here one that carries a working folder's name.
    const std::string temp = scratch_.System("qvbrun_5");
    qvbtest::WriteHostFile(scratch_.Host("qvbrun_5\\keep.txt"), "keep");
    environment.SetTempFolder(scratch_.Host("qvbrun_5").string());
    ASSERT_EQ(Upper(platform::GetTempFolder()), Upper(temp + "\\"));

    qvbtest::WriteHostFile(scratch_.Host("notwork\\keep.txt"), "keep");
    qvbtest::WriteHostFile(scratch_.Host("qvbrun_\\keep.txt"), "keep");
    qvbtest::WriteHostFile(scratch_.Host("qvbrun_8"), "a plain file");
    qvbtest::WriteHostFile(scratch_.Host("qvbrun_9\\keep.txt"), "keep");

    struct Case {
        const char* title;
        std::string folder;
    };
    const Case cases[] = {
        {"the temporary folder", temp + "\\"},
        {"the temporary folder, without its backslash", temp},
        {"another folder", scratch_.System("notwork")},
        {"no number", scratch_.System("qvbrun_")},
        {"a plain file", scratch_.System("qvbrun_8")},
        {"relative to the current folder", "qvbrun_9"},
        {"climbing through another folder", scratch_.System("notwork\\..\\qvbrun_9")},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(platform::SetCurrentFolder(scratch_.System()));
        EXPECT_FALSE(RemoveWorkFolder(c.folder.c_str()));
        EXPECT_NE(IsDriveRoot(platform::GetCurrentFolder().c_str()), 0);
    }
    EXPECT_FALSE(RemoveWorkFolder(nullptr));
    for (const char* kept : {"qvbrun_5\\keep.txt", "notwork\\keep.txt", "qvbrun_\\keep.txt", "qvbrun_9\\keep.txt"})
        EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host(kept)), "keep") << kept;
    EXPECT_EQ(qvbtest::ReadHostFile(scratch_.Host("qvbrun_8")), "a plain file");
}

// ---- Links -------------------------------------------------------------------------------------

// An outside folder with files, and a working folder holding links to it and to one of its files.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFolder_ = platform::GetCurrentFolder();
        links_.Make("outside\\keep.txt");
        links_.Make("outside\\deep\\keep2.txt");
        links_.Make("qvbrun_1\\a.txt", "work");
        links_.Make("qvbrun_1\\Sub\\b.txt", "work");
    }
    void TearDown() override { platform::SetCurrentFolder(savedFolder_); }

    void ExpectOutsideIntact() {
        EXPECT_TRUE(Exists(links_.System("outside\\keep.txt")));
        EXPECT_TRUE(Exists(links_.System("outside\\deep\\keep2.txt")));
    }

    LinkScratch links_;

private:
    std::string savedFolder_;
};

TEST_F(LinkTest, LinksInsideTheWorkingFolderAreNeverFollowed) {
    if (!links_.Link("outside", "qvbrun_1\\link") || !links_.Link("outside\\keep.txt", "qvbrun_1\\Sub\\filelink"))
        GTEST_SKIP() << "no symbolic links can be made here";
    const std::string work = links_.System("qvbrun_1");

    const bool removed = RemoveWorkFolder((work + "\\").c_str());
    ExpectOutsideIntact();
    if (removed) {
        EXPECT_FALSE(Exists(work));
    } else {
        // Where the system offers no way to remove a link alone (Wine), the links stay, and so
        // do the folders that hold them; everything else is gone and the marker tells.
        EXPECT_TRUE(Exists(work + "\\" + kMarker));
        EXPECT_FALSE(Exists(work + "\\a.txt"));
        EXPECT_FALSE(Exists(work + "\\Sub\\b.txt"));
        EXPECT_TRUE(IsLinkEntry(work + "\\link"));
        EXPECT_TRUE(Exists(work + "\\Sub\\filelink"));
    }
#ifndef _WIN32
    EXPECT_TRUE(removed);
#endif
    // Nothing behind a link was ever listed.
    for (int i = 0; i < cleanupFiles.Count(); ++i)
        EXPECT_EQ(cleanupFiles.At(i).find("keep"), std::string::npos) << cleanupFiles.At(i);
}

TEST(LinkTrees, AreNeverHandedToTheShell) {
    struct Case {
        const char* title;
        const char* target;
        const char* link;
    };
    // Wine shows the folder link as a reparse point, but the file link as a plain file.
    const Case cases[] = {
        {"a link to a folder", "outside", "qvbrun_1\\Sub\\link"},
        {"a link to a file", "outside\\keep.txt", "qvbrun_1\\Sub\\filelink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        LinkScratch links;
        links.Make("outside\\keep.txt");
        links.Make("qvbrun_1\\a.txt", "work");
        links.MakeFolder("qvbrun_1\\Sub");
        if (!links.Link(c.target, c.link)) GTEST_SKIP() << "no symbolic links can be made here";
        const std::string work = links.System("qvbrun_1");
        EXPECT_TRUE(TreeHoldsLink(work));
        EXPECT_FALSE(TreeHoldsLink(links.System("outside")));
        EXPECT_FALSE(ShellDeleteTree(work.c_str(), true));
        EXPECT_TRUE(Exists(links.System("outside\\keep.txt")));
        EXPECT_TRUE(Exists(work + "\\a.txt"));
        EXPECT_TRUE(Exists(links.System(c.link)));
    }
}

TEST_F(LinkTest, AWorkingFolderThatIsALinkIsRefused) {
    if (!links_.Link("outside", "qvbrun_2")) GTEST_SKIP() << "no symbolic links can be made here";
    EXPECT_FALSE(RemoveWorkFolder((links_.System("qvbrun_2") + "\\").c_str()));
    ExpectOutsideIntact();
    EXPECT_TRUE(IsLinkEntry(links_.System("qvbrun_2")));
}

TEST_F(LinkTest, TheHostDeleteRemovesLinksButNotWhatTheyPointTo) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows shell deletes through links (under Wine it empties the linked folder), "
                    "which is why ShellDeleteTree never hands it a tree that holds one";
#else
    ASSERT_TRUE(links_.Link("outside", "qvbrun_1\\link"));
    ASSERT_TRUE(links_.Link("outside\\keep.txt", "qvbrun_1\\Sub\\filelink"));
    ASSERT_TRUE(links_.Link("missing", "qvbrun_1\\dangling"));
    const std::string work = links_.System("qvbrun_1");
    EXPECT_EQ(platform::RunShellFileOperation(MakeShellDeleteRequest(work.c_str(), true)), 0);
    EXPECT_FALSE(Exists(work));
    ExpectOutsideIntact();

    // A link given as the tree itself goes as a link.
    ASSERT_TRUE(links_.Link("outside", "qvbrun_3"));
    EXPECT_EQ(platform::RunShellFileOperation(MakeShellDeleteRequest(links_.System("qvbrun_3").c_str(), true)), 0);
    EXPECT_FALSE(Exists(links_.System("qvbrun_3")));
    ExpectOutsideIntact();
#endif
}

TEST_F(LinkTest, RemovingALinkEntryNeverTouchesItsTarget) {
    if (!links_.Link("outside", "qvbrun_1\\link") || !links_.Link("outside\\keep.txt", "qvbrun_1\\filelink"))
        GTEST_SKIP() << "no symbolic links can be made here";
    const std::string work = links_.System("qvbrun_1");
    // Not links: refused, and kept.
    EXPECT_FALSE(platform::RemoveLinkEntry(work + "\\a.txt"));
    EXPECT_FALSE(platform::RemoveLinkEntry(work + "\\Sub"));
    EXPECT_TRUE(Exists(work + "\\a.txt"));

    const bool folderLinkRemoved = platform::RemoveLinkEntry(work + "\\link");
    const bool fileLinkRemoved = platform::RemoveLinkEntry(work + "\\filelink");
    ExpectOutsideIntact();
    EXPECT_NE(folderLinkRemoved, IsLinkEntry(work + "\\link"));
    EXPECT_NE(fileLinkRemoved, Exists(work + "\\filelink"));
#ifndef _WIN32
    EXPECT_TRUE(folderLinkRemoved);
    EXPECT_TRUE(fileLinkRemoved);
#endif
}

}  // namespace
