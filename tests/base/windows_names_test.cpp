// The Windows name rules, against names whose meaning Windows documents: which names its file
// system takes for one (letters of the code page by their Unicode upper case), the reserved
// device names, the trailing dots and blanks that its path parsing drops, drive roots and the
// ASCII case rules that every build shares.
#include "base/windows_names.h"

#include <gtest/gtest.h>

#include <algorithm>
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

struct NamePair {
    unsigned codePage;
    const char* a;
    const char* b;
    bool oneName;
};

// Bytes of the code pages' published tables; the upper cases are Unicode's. Each pair is tried
// both ways round.
TEST(WindowsNames, WhichNamesWindowsTakesForOne) {
    const NamePair cases[] = {
        // One name.
        {1252, "Player.EXE", "player.exe", true},
        {1252, "\xC4.dat", "\xE4.dat", true},                            // Ä ä
        {1252, "\xC9t\xE9", "\xE9T\xC9", true},                          // Été éTÉ
        {1252, "gr\xFC\xDF" "e.txt", "GR\xDC\xDF" "E.TXT", true},          // the sharp s stays as it is
        {1252, "\xE4\xF6\xFF\x9C\x9A", "\xC4\xD6\x9F\x8C\x8A", true},     // äöÿœš ÄÖŸŒŠ
        {1250, "\xB3\xF3" "d\x9F", "\xA3\xD3" "D\x8F", true},              // łódź ŁÓDŹ
        {1251, "\xEC\xE8\xF0", "\xCC\xC8\xD0", true},                      // мир МИР
        {1251, "\xB8\xE6\x90", "\xA8\xC6\x80", true},                      // ёжђ ЁЖЂ
        {1253, "\xF3\xF2", "\xD3\xD3", true},                              // σς ΣΣ
        {65001, "\xC3\xA4.dat", "\xC3\x84.DAT", true},                     // ä Ä as UTF-8
        {65001, "gr\xC3\xBC" "e", "GR\xC3\x9C" "E", true},                 // grüe GRÜE
        {65001, "\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\x98\xD0\xA0", true},  // мир МИР
        {1252, "a\x81", "A\x81", true},                                  // an undefined byte matches itself
        {65001, "a\xFC", "A\xFC", true},                                 // so does a byte of no UTF-8
        // Two names.
        {1252, "\xDF", "SS", false},                                     // ß SS
        {1252, "stra\xDF" "e", "STRASSE", false},
        {65001, "stra\xC3\x9F" "e", "STRASSE", false},
        {1252, "\xC4", "\xD6", false},                                   // Ä Ö
        {1252, "\xE4", "a", false},                                      // ä a
        {1251, "\xE0", "a", false},                                      // Cyrillic а, Latin a
        {1251, "\xC0", "A", false},                                      // Cyrillic А, Latin A
        {1250, "\xB3", "\xA3", true},                                    // ł Ł in 1250 ...
        {1252, "\xB3", "\xA3", false},                                   // ... ³ £ in 1252
        {1252, "\x81", "\x8D", false},                                   // two undefined bytes
        {1252, "\x81", "\xA1", false},                                   // undefined, and ¡
        {65001, "\xFC", "\xC3\xBC", false},                              // no UTF-8, and ü
        {65001, "\xC4", "\xE4", false},                                   // two bytes of no UTF-8
        {65001, "\xEF\xBF\xBD", "\xFC", false},                          // U+FFFD is no stand-in
        // Beyond the Basic Multilingual Plane the file system folds nothing: Deseret 𐐀 and 𐐨.
        {65001, "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false},
        {1252, "a.txt", "a.txt.", false},                                  // a name is not a path
    };
    for (const NamePair& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " '" + c.a + "' '" + c.b + "'");
        EXPECT_EQ(SameWindowsName(c.a, c.b, c.codePage), c.oneName);
        EXPECT_EQ(SameWindowsName(c.b, c.a, c.codePage), c.oneName);
        EXPECT_EQ(WindowsNameKey(c.a, c.codePage) == WindowsNameKey(c.b, c.codePage), c.oneName);
    }
}

// Where the code page is not known, names that might be one must still share a key: one of
// 1252 and one of UTF-8 for the same letter, the dotless i of 1254 and I, the long s and S.
TEST(WindowsNames, AnUnknownCodePageKeysCoarser) {
    const NamePair cases[] = {
        {kUnknownCodePage, "\xC4.dat", "\xE4.DAT", true},             // Ä ä in 1252
        {kUnknownCodePage, "\xC4.dat", "\xC3\xA4.dat", true},         // Ä in 1252, ä in UTF-8
        {kUnknownCodePage, "\xC4.dat", "\xD6.dat", true},
        {932, "\x82\xA0", "\x82\xA1", true},
        {kUnknownCodePage, "Player.EXE", "player.exe", true},
        {kUnknownCodePage, "\xFD.dat", "I.DAT", true},                 // ı in 1254
        {kUnknownCodePage, "\xC4\xB1.dat", "i.dat", true},             // ı in UTF-8
        {kUnknownCodePage, "\xC5\xBF" "ize", "SIZE", true},            // ſ in UTF-8
        {kUnknownCodePage, "\xC4.dat", "A.dat", false},
        {kUnknownCodePage, "\xC4.dat", ".dat", false},
        {kUnknownCodePage, "a.dat", "b.dat", false},
    };
    for (const NamePair& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " '" + c.a + "' '" + c.b + "'");
        EXPECT_EQ(SameWindowsName(c.a, c.b, c.codePage), c.oneName);
    }
}

TEST(WindowsNames, PathsAsWindowsOpensThem) {
    const NamePair cases[] = {
        {1252, "C:\\Title\\Player.exe", "c:/TITLE//player.EXE", true},
        {1252, "C:\\Title. \\a.txt. ", "C:\\Title\\a.txt", true},
        {1252, "C:\\\xC4rger\\\xFC.dat", "C:\\\xE4RGER\\\xDC.DAT", true},
        {65001, "C:\\\xC3\x84\\x", "c:\\\xC3\xA4\\X", true},
        {kUnknownCodePage, "C:\\\xC4\\x.", "c:/\xE9/X", true},
        {1252, "C:\\a\\b", "C:\\a\\c", false},
        {1252, "C:\\a\\b", "C:\\ab", false},
        {1252, "C:\\stra\xDF" "e\\x", "C:\\STRASSE\\x", false},
        {1252, "C:\\.a\\x", "C:\\a\\x", false},                    // leading dots stay
    };
    for (const NamePair& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " '" + c.a + "' '" + c.b + "'");
        EXPECT_EQ(WindowsPathKey(c.a, c.codePage) == WindowsPathKey(c.b, c.codePage), c.oneName);
    }
    // A backslash in a key stands for a separator only, so the folders above a path are the
    // key up to each of them; a character whose bytes hold 0x5C in no way adds one.
    const std::string key = WindowsPathKey("C:\\\xC4\\b\\c.txt", 1252);
    EXPECT_EQ(key.substr(0, key.rfind('\\')), WindowsPathKey("c:\\\xE4\\B", 1252));
    EXPECT_EQ(std::count(key.begin(), key.end(), '\\'), 3);
}

}  // namespace
