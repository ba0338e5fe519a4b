// Folder listing with the DOS attribute filter and Windows wildcards, over real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/find.h"
#include "scratch_folder.h"

namespace {

using namespace platform;
using qvbtest::ScratchFolder;
using qvbtest::WriteHostFile;

std::vector<std::string> List(const std::string& pattern, std::uint32_t mask) {
    std::vector<std::string> names;
    FolderFind find;
    for (bool more = find.First(pattern, mask); more; more = find.Next()) names.push_back(find.Entry().name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

class FolderFindTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteHostFile(scratch_.Host("a.txt"), "12345");
        WriteHostFile(scratch_.Host("b.dat"), "");
        WriteHostFile(scratch_.Host("readme"), "r");
        WriteHostFile(scratch_.Host(".hidden"), "h");
        ASSERT_TRUE(CreateFolder(scratch_.System("sub")));
        WriteHostFile(scratch_.Host("sub\\inner.txt"), "i");
        // Windows has a hidden attribute of its own; the host port reads it from the dot.
        ASSERT_TRUE(SetAttributes(scratch_.System(".hidden"), kAttrHidden));
        ASSERT_TRUE(CreateFolder(scratch_.System(".hiddensub")));
        ASSERT_TRUE(SetAttributes(scratch_.System(".hiddensub"), kAttrHidden));
    }

    ScratchFolder scratch_;
};

TEST_F(FolderFindTest, AttributeMaskDecidesWhatIsListed) {
    struct Case {
        const char* what;
        std::uint32_t mask;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // Files listing: every file, the hidden one too; of the folders only the hidden one.
        {"files", kAttrReadOnly | kAttrHidden | kAttrSystem, {".hidden", ".hiddensub", "a.txt", "b.dat", "readme"}},
        // Folders listing: folders (hidden too) and plain files, but no hidden file.
        {"folders", kAttrDirectory, {".", "..", ".hiddensub", "a.txt", "b.dat", "readme", "sub"}},
        {"plain", 0, {"a.txt", "b.dat", "readme"}},
        {"everything", kAttrHidden | kAttrDirectory,
         {".", "..", ".hidden", ".hiddensub", "a.txt", "b.dat", "readme", "sub"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(List(scratch_.System("*.*"), c.mask), Sorted(c.names)) << c.what;
    }
}

TEST_F(FolderFindTest, EntriesCarryAttributesAndSizes) {
    FolderFind find;
    bool sawFile = false, sawFolder = false, sawHidden = false;
    for (bool more = find.First(scratch_.System("*"), kAttrHidden | kAttrDirectory); more; more = find.Next()) {
        const FoundEntry& entry = find.Entry();
        if (entry.name == "a.txt") {
            sawFile = true;
            EXPECT_EQ(entry.size, 5u);
            EXPECT_EQ(entry.attributes & (kAttrDirectory | kAttrHidden), 0u);
        } else if (entry.name == "sub") {
            sawFolder = true;
            EXPECT_NE(entry.attributes & kAttrDirectory, 0u);
            EXPECT_EQ(entry.size, 0u);
        } else if (entry.name == ".hidden") {
            sawHidden = true;
            EXPECT_NE(entry.attributes & kAttrHidden, 0u);
        }
    }
    EXPECT_TRUE(sawFile);
    EXPECT_TRUE(sawFolder);
    EXPECT_TRUE(sawHidden);
}

TEST_F(FolderFindTest, PatternsSelectNamesWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"*.txt", {"a.txt"}},
        {"*.TXT", {"a.txt"}},
        {"A.TXT", {"a.txt"}},
        {"?.dat", {"b.dat"}},
        {"read*", {"readme"}},
        {"*.none", {}},
        {"sub", {"sub"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(List(scratch_.System(c.pattern), kAttrDirectory), Sorted(c.names)) << c.pattern;
    }
    EXPECT_EQ(List(scratch_.System("sub\\*.*"), 0), std::vector<std::string>{"inner.txt"});
}

TEST_F(FolderFindTest, MissingFolderListsNothing) {
    FolderFind find;
    EXPECT_FALSE(find.First(scratch_.System("missing\\*.*"), kAttrDirectory));
    EXPECT_FALSE(find.Next());
}

TEST_F(FolderFindTest, FindCanStartAgain) {
    FolderFind find;
    ASSERT_TRUE(find.First(scratch_.System("*.txt"), 0));
    EXPECT_EQ(find.Entry().name, "a.txt");
    EXPECT_FALSE(find.Next());
    ASSERT_TRUE(find.First(scratch_.System("*.dat"), 0));
    EXPECT_EQ(find.Entry().name, "b.dat");
}

TEST(AttributeMask, DropsSpecialEntriesThatShareNoBitWithTheMask) {
    struct Case {
        std::uint32_t attributes;
        std::uint32_t mask;
        bool passes;
    };
    const Case cases[] = {
        {kAttrArchive, 0, true},
        {kAttrReadOnly, 0, true},
        {kAttrHidden, 0, false},
        {kAttrHidden, kAttrHidden, true},
        {kAttrSystem, kAttrReadOnly | kAttrHidden | kAttrSystem, true},
        {kAttrDirectory, kAttrReadOnly | kAttrHidden | kAttrSystem, false},
        {kAttrDirectory | kAttrHidden, kAttrReadOnly | kAttrHidden | kAttrSystem, true},
        {kAttrDirectory, kAttrDirectory, true},
        {kAttrArchive, kAttrDirectory, true},
        {kAttrHidden, kAttrDirectory, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PassesAttributeMask(c.attributes, c.mask), c.passes)
            << std::hex << "attributes " << c.attributes << " mask " << c.mask;
    }
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct WildcardCase {
    const char* name;
    const char* pattern;
    bool matches;
    // Wine's find lets "*." match every name, where Windows (and the host port) take only
    // names without a dot; those rows are not held against the system's own find.
    bool wineAgrees = true;
};

const WildcardCase kWildcardCases[] = {
    {"readme", "*.*", true},
    {"a.txt", "*.*", true},
    {".hidden", "*.*", true},
    {"a.txt", "*", true},
    {"a.txt", "*.txt", true},
    {"A.TXT", "*.txt", true},
    {"a.txt", "*.TXT", true},
    {"a.txt.bak", "*.txt", false},
    {"a.txt", "?.txt", true},
    {"ab.txt", "?.txt", false},
    {"abc", "a?c", true},
    {"ac", "a?c", false},
    {"abbc", "a?c", false},
    {"abc", "A*C", true},
    {"archive.zip", "*.zip", true},
    {"archive.zip", "*.ZIP", true},
    {"archive.zip", "arch*.z?p", true},
    {"archive.zip", "*.dat", false},
    {"fgk579434l.dat", "fgk579434l.dat", true},
    {"fgk579434l.dat", "FGK579434L.DAT", true},
    {"readme", "readme.*", true},
    {"readme.txt", "readme.*", true},
    {"readmes", "readme.*", false},
    {"Makefile", "*.", true},
    {"a.txt", "*.", false, false},
    {"a", "", false},
};

TEST(Wildcard, MatchesLikeWindows) {
    for (const WildcardCase& c : kWildcardCases) {
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
    }
}

// The system's own find must agree with the table; on Windows this checks the table itself.
TEST(Wildcard, SystemFindAgreesWithTheTable) {
    ScratchFolder scratch;
    // Names that differ only in case are one name on Windows: each is made once, in the
    // spelling first seen, and looked for without regard to case.
    std::set<std::string> created;
    for (const WildcardCase& c : kWildcardCases) {
        if (created.insert(Lower(c.name)).second) WriteHostFile(scratch.Host(c.name), "");
    }
    for (const WildcardCase& c : kWildcardCases) {
        if (c.pattern[0] == '\0' || !c.wineAgrees) continue;
        bool found = false;
        for (const std::string& name : List(scratch.System(c.pattern), kAttrHidden))
            if (Lower(name) == Lower(c.name)) found = true;
        EXPECT_EQ(found, c.matches) << c.name << " against " << c.pattern;
    }
}

}  // namespace
