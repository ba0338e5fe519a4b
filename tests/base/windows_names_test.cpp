// The Windows name rules, against names whose meaning Windows documents: the reserved device
// names, the trailing dots and blanks that its path parsing drops, drive roots and the ASCII
// case rules that every build shares.
#include "base/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowsDeviceName, MatchesWhatWindowsOpensAsADevice) {
    const char* devices[] = {
        "CON",        "con",       "Con",       "PRN",      "AUX",       "NUL",       "nul",
        "CONIN$",     "conin$",    "CONOUT$",   "CLOCK$",   "COM1",      "com5",      "COM9",
        "LPT1",       "lpt9",      "aux.txt",   "AUX.txt",  "con.tar.gz", "nul.",      "NUL..",
        "COM1 .txt",  "prn ",      "CON  ",     "con :",    "nul:stream", "Lpt3.log ", "CONOUT$.dat",
        // COM and LPT with the superscript digits one, two and three, as cp1252 bytes.
        "COM\xB9",    "com\xB2",   "COM\xB3",   "LPT\xB9",  "lpt\xB2.txt", "LPT\xB3 .x",
    };
    for (const char* name : devices) EXPECT_TRUE(IsWindowsDeviceName(name)) << name;
}

TEST(WindowsDeviceName, LeavesOrdinaryNamesAlone) {
    const char* names[] = {
        "",          "CONSOLE",  "console.txt", "xcon",    " con",     "con_",     "con1",      "COM",
        "COM0",      "LPT0.txt", "COM10",       "lpt10",   "COMX",     "x.con",    "a.nul",     "AUXILIARY",
        "NULL",      "CONIN",    "CONOUT",      "CLOCK",   "CLOCK$$",  "COM\xB4",  "LPT\xB9" "1", "COM\xC2",
        ".con",      "..",       "readme.txt",  "nul\\x",
    };
    for (const char* name : names) EXPECT_FALSE(IsWindowsDeviceName(name)) << name;
}

TEST(WindowsNames, DotsAndBlanksOnlyComponents) {
    struct Case {
        const char* component;
        bool expected;
    };
    const Case cases[] = {
        {".", true},      {"..", true},     {"...", true},    {". .", true},   {" ", true},
        {" . ", true},    {"", false},      {"a", false},     {".a", false},   {"a.", false},
        {". a", false},   {"..\\", false},  {"\t", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOnlyDotsAndBlanks(c.component), c.expected) << '"' << c.component << '"';
}

TEST(WindowsNames, TrailingDotsAndBlanksAreDropped) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"a.txt", "a.txt"}, {"a.txt.", "a.txt"}, {"a.txt. .", "a.txt"}, {"a ", "a"},     {"...", ""},
        {"", ""},           {" a", " a"},        {".a", ".a"},           {"a. b", "a. b"}, {"a\t", "a\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(WithoutTrailingDotsAndBlanks(c.name)), c.expected) << c.name;
}

TEST(WindowsNames, DriveRoots) {
    struct Case {
        const char* path;
        bool startsWithRoot;
        bool rootOnly;
    };
    const Case cases[] = {
        {"C:\\", true, true},     {"z:\\", true, true},   {"C:", false, true},     {"C:\\a", true, false},
        {"c:\\a\\b", true, false}, {"C:/", false, false},  {"1:\\", false, false},  {"C", false, false},
        {"", false, false},       {":\\", false, false},  {"\\\\s\\x", false, false}, {"CC:\\", false, false},
        {"\xC4:\\", false, false}, {"C:a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartsWithDriveRoot(c.path), c.startsWithRoot) << c.path;
        EXPECT_EQ(IsDriveRootOnly(c.path), c.rootOnly) << c.path;
    }
}

// Only A-Z and a-z fold: a byte from 0x80 up is a letter in some code pages and not in others,
// so the builds could not agree on it.
TEST(WindowsNames, AsciiCaseOnly) {
    EXPECT_TRUE(EqualsIgnoringAsciiCase("C:\\Title\\Player.EXE", "c:\\title\\player.exe"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC4rger.txt", "\xE4rger.txt"));  // Ä and ä in cp1252
    EXPECT_FALSE(EqualsIgnoringAsciiCase("ab", "abc"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));  // 0x40 and 0x60 differ by 32, yet are no letters
    EXPECT_EQ(FoldAsciiLower('Q'), 'q');
    EXPECT_EQ(FoldAsciiLower('\xC4'), '\xC4');
    EXPECT_EQ(FoldAsciiUpper('q'), 'Q');
    EXPECT_EQ(FoldAsciiUpper('\xE4'), '\xE4');
}

TEST(WindowsNames, FixedCaseInsensitiveOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"a", "B", -1},         {"B", "a", 1},          {"abc", "ABC", 0},      {"ab", "abc", -1},
        {"", "a", -1},          {"Z", "\xC4", -1},      {"\xC4", "\xE4", -1},   {"_", "a", -1},
        {"_", "A", -1},         {"[", "a", -1},         {"\xFF", "\xE4", 1},    {"C:\\a", "c:\\A", 0},
    };
    for (const Case& c : cases) {
        const int order = CompareIgnoringAsciiCase(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.expected) << c.a << " / " << c.b;
    }
}

}  // namespace
