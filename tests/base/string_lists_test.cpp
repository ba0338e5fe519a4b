// The ordered string list and the sortable, folding list of texts with cookies.
#include "base/string_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

// ---------------------------------------------------------------------------------------------
// TUSStrings

TEST(TUSStringsTest, RefusesADuplicateAndKeepsOneCopy) {
    TUSStrings list;
    EXPECT_EQ(list.Add("run.exe"), 0);
    EXPECT_EQ(list.Add("run.exe"), -1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Add("data.cfg"), 1);
    EXPECT_EQ(list.Add("run.exe"), -1);
    EXPECT_EQ(list.Count(), 2);
}

TEST(TUSStringsTest, ComparesByteForByte) {
    TUSStrings list;
    EXPECT_EQ(list.Add("Run.exe"), 0);
    EXPECT_EQ(list.Add("run.exe"), 1) << "letter case makes a different string";
    EXPECT_EQ(list.Add("run.exe "), 2) << "so does a trailing space";
    EXPECT_EQ(list.IndexOf("RUN.EXE"), NotFound);
    EXPECT_EQ(list.IndexOf("run.exe"), 1);
}

TEST(TUSStringsTest, WithDuplicatesAddReportsTheFirstEqualString) {
    TUSStrings list(11, 10, true);
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("b"), 1);
    EXPECT_EQ(list.Add("a"), 0) << "the index of the first equal string, not of the new one";
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(2), "a");
}

TEST(TUSStringsTest, AbsentStringsHaveTheLargestInt) {
    EXPECT_EQ(NotFound, 2147483647);
    TUSStrings list;
    EXPECT_EQ(list.IndexOf("missing"), 2147483647);
    list.Add("present");
    EXPECT_EQ(list.IndexOf("missing"), 2147483647);
    EXPECT_EQ(list.IndexOf(""), NotFound);
}

TEST(TUSStringsTest, BadIndexesGiveOneSharedEmptyString) {
    TUSStrings list;
    list.Add("x");
    list.Add("y");
    const TUSStrings& constList = list;
    for (int index : {-1, 2, 3, NotFound, -2147483647 - 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.At(index), "");
        EXPECT_EQ(constList.At(index), "");
        EXPECT_EQ(&list.At(index), &list.At(-1)) << "always the same string";
    }
    EXPECT_EQ(list.At(0), "x");
    EXPECT_EQ(constList.At(1), "y");
}

TEST(TUSStringsTest, AtGivesTheStoredStringToChange) {
    TUSStrings list;
    list.Add("old");
    list.At(0) = "new";
    EXPECT_EQ(list.IndexOf("new"), 0);
    EXPECT_EQ(list.IndexOf("old"), NotFound);
}

TEST(TUSStringsTest, GrowsByRoundedSteps) {
    struct Case {
        int room;
        int growBy;
        int adds;
        int expectedRoom;
    };
    const std::vector<Case> cases = {
        {11, 10, 0, 11},   {11, 10, 11, 11},  {11, 10, 12, 21}, {11, 10, 21, 21},
        {11, 10, 22, 31},  {3, 5, 4, 8},      {0, 10, 1, 10},   {1, 1, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << " step " << c.growBy << " adds " << c.adds);
        TUSStrings list(c.room, c.growBy);
        for (int i = 0; i < c.adds; ++i) ASSERT_EQ(list.Add("s" + std::to_string(i)), i);
        EXPECT_EQ(list.Capacity(), c.expectedRoom);
        EXPECT_EQ(list.Count(), c.adds);
    }
}

TEST(TUSStringsTest, NewListHoldsElevenAndTheTwelfthGrowsItToTwentyOne) {
    TUSStrings list;
    EXPECT_EQ(list.Capacity(), 11);
    for (int i = 0; i < 12; ++i) list.Add(std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(list.Capacity(), 21);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(list.At(i), std::string(1, static_cast<char>('a' + i)));
}

TEST(TUSStringsTest, RemoveAtKeepsTheOrderOfTheRest) {
    struct Case {
        int index;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, {"b", "c", "d"}}, {2, {"a", "b", "d"}}, {3, {"a", "b", "c"}},
        {-1, {"a", "b", "c", "d"}}, {4, {"a", "b", "c", "d"}}, {NotFound, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TUSStrings list;
        for (const char* s : {"a", "b", "c", "d"}) list.Add(s);
        list.RemoveAt(c.index);
        ASSERT_EQ(list.Count(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i), c.expected[static_cast<std::size_t>(i)]);
    }
}

TEST(TUSStringsTest, RemovedStringCanComeBack) {
    TUSStrings list;
    list.Add("a");
    list.Add("b");
    list.RemoveAt(0);
    EXPECT_EQ(list.Add("a"), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add("b"), 0);
}

// A long run of adds, removals and changes through At, each answer checked against a plain
// walk over a copy of the list: the lookup index beside the list must never answer otherwise.
TEST(TUSStringsTest, LongRunsAnswerAsAWalkFromTheFrontWould) {
    for (bool allowDuplicates : {false, true}) {
        SCOPED_TRACE(allowDuplicates ? "duplicates allowed" : "duplicates refused");
        TUSStrings list(11, 10, allowDuplicates);
        std::vector<std::string> model;
        auto walk = [&model](const std::string& s) {
            for (std::size_t i = 0; i < model.size(); ++i)
                if (model[i] == s) return static_cast<int>(i);
            return NotFound;
        };
        std::mt19937 random(1234);
        for (int step = 0; step < 20000; ++step) {
            const std::string s = "n" + std::to_string(random() % 700);
            switch (random() % 10) {
                case 0:
                    if (!model.empty()) {
                        const int at = static_cast<int>(random() % model.size());
                        list.RemoveAt(at);
                        model.erase(model.begin() + at);
                    }
                    break;
                case 1:
                    if (!model.empty()) {
                        const int at = static_cast<int>(random() % model.size());
                        list.At(at) = s;
                        model[static_cast<std::size_t>(at)] = s;
                    }
                    break;
                case 2:
                    ASSERT_EQ(list.IndexOf(s), walk(s)) << "step " << step;
                    break;
                default: {
                    int expected = -1;
                    if (allowDuplicates || walk(s) == NotFound) {
                        model.push_back(s);
                        expected = walk(s);
                    }
                    ASSERT_EQ(list.Add(s), expected) << "step " << step;
                }
            }
            ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
        }
        for (std::size_t i = 0; i < model.size(); ++i) EXPECT_EQ(list.At(static_cast<int>(i)), model[i]);
        list.Clear();
        EXPECT_EQ(list.IndexOf(model.empty() ? "n1" : model.front()), NotFound);
        EXPECT_EQ(list.Add("n1"), 0);
    }
}

TEST(TUSStringsTest, TheRoomKeepsItsStepsOnALongList) {
    // Storage reserved ahead (as a directory's load does) changes neither the room nor an answer.
    for (const int reserved : {0, 100000, 250000}) {
        SCOPED_TRACE("reserved " + std::to_string(reserved));
        TUSStrings list;
        ASSERT_TRUE(list.Reserve(reserved));
        EXPECT_EQ(list.Capacity(), 11);
        for (int i = 0; i < 100000; ++i) ASSERT_EQ(list.Add("name" + std::to_string(i)), i);
        // 11, then steps of 10: 100001 rounded up to the next 11 + 10k.
        EXPECT_EQ(list.Capacity(), 100001);
        EXPECT_EQ(list.IndexOf("name99999"), 99999);
        EXPECT_EQ(list.IndexOf("name100000"), NotFound);
        EXPECT_EQ(list.Add("name5"), -1);
    }
}

// ---------------------------------------------------------------------------------------------
// TStringContainer

std::vector<std::string> Texts(const TStringContainer& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) texts.emplace_back(list.At(i));
    return texts;
}

struct Options {
    bool sorted;
    bool caseSensitive;
    bool allowDuplicates;
    bool trimSpaces;
    bool lowerCase;
};

TStringContainer Make(const Options& o, int room = 10, int growBy = 10) {
    return TStringContainer(room, growBy, o.sorted, o.caseSensitive, o.allowDuplicates, o.trimSpaces, o.lowerCase);
}

TEST(TStringContainerTest, FoldsAndTrimsOnEntry) {
    struct Case {
        bool trimSpaces;
        bool lowerCase;
        const char* text;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {true, true, "  HeLLo World  ", "hello world"},
        {false, true, "  ABC ", "  abc "},
        {true, false, "  ABC ", "ABC"},
        {false, false, "  ABC ", "  ABC "},
        {true, true, "     ", ""},
        {true, true, "", ""},
        {true, true, nullptr, ""},
        {true, false, "\tTab\t", "\tTab\t"},  // only the space character is trimmed
        {true, true, "C:\\Dir\\File.TXT", "c:\\dir\\file.txt"},
    };
    for (bool sorted : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (sorted ? "sorted " : "unsorted ") << (c.text ? c.text : "(null)"));
            TStringContainer list(10, 10, sorted, false, false, c.trimSpaces, c.lowerCase);
            EXPECT_NE(list.Add(c.text), -1);
            ASSERT_EQ(list.Count(), 1);
            EXPECT_STREQ(list.At(0), c.stored);
        }
    }
}

TEST(TStringContainerTest, RefusesDuplicatesByTheItemsComparison) {
    struct Case {
        const char* title;
        Options options;
        std::vector<const char*> adds;
        std::vector<int> results;  // -1 refused, else the index (unsorted) or anything
        int expectedCount;
    };
    const std::vector<Case> cases = {
        {"sorted, case-insensitive: letter case alone does not make a new text",
         {true, false, false, false, false}, {"abc", "ABC", "aBc"}, {0, -1, -1}, 1},
        {"unsorted, case-insensitive", {false, false, false, false, false}, {"abc", "ABC"}, {0, -1}, 1},
        {"sorted, case-sensitive keeps both", {true, true, false, false, false}, {"abc", "ABC"}, {0, 0}, 2},
        {"unsorted, case-sensitive keeps both", {false, true, false, false, false}, {"abc", "ABC"}, {0, 1}, 2},
        {"trimming happens before the test", {false, true, false, true, false}, {"x", " x "}, {0, -1}, 1},
        {"folding happens before the test", {false, true, false, false, true}, {"x", "X"}, {0, -1}, 1},
        {"duplicates allowed", {false, true, true, false, false}, {"x", "x", "x"}, {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TStringContainer list = Make(c.options);
        for (std::size_t i = 0; i < c.adds.size(); ++i) {
            const int result = list.Add(c.adds[i]);
            if (c.results[i] == -1 || !c.options.sorted)
                EXPECT_EQ(result, c.results[i]) << "add #" << i;
            else
                EXPECT_NE(result, -1) << "add #" << i;
        }
        EXPECT_EQ(list.Count(), c.expectedCount);
    }
}

TEST(TStringContainerTest, UnsortedKeepsTheOrderOfAddingAndAnswersTheNewIndex) {
    TStringContainer list = Make({false, false, false, false, false}, 2, 3);
    const std::vector<std::string> texts = {"zeta", "alpha", "Mid", "beta", "omega"};
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(list.Add(texts[i].c_str()), static_cast<int>(i));
    EXPECT_EQ(Texts(list), texts);
    EXPECT_EQ(list.Capacity(), 5) << "room 2 grown by one step of 3";
    EXPECT_EQ(list.IndexOf("MID"), 2) << "case-insensitive search from the front";
    EXPECT_EQ(list.IndexOf("gamma"), NotFound);
}

TEST(TStringContainerTest, SortedKeepsAscendingOrderOfThePlatformComparison) {
    for (bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-insensitive");
        TStringContainer list(4, 4, true, caseSensitive, true, false, false);
        std::vector<std::string> texts;
        for (int i = 0; i < 60; ++i) {
            std::string text;
            text += static_cast<char>((i * 7) % 26 + (i % 2 ? 'a' : 'A'));
            text += static_cast<char>('0' + (i * 13) % 10);
            texts.push_back(text);
        }
        std::mt19937 random(12345);
        std::shuffle(texts.begin(), texts.end(), random);
        for (const std::string& text : texts) EXPECT_NE(list.Add(text.c_str()), -1);
        ASSERT_EQ(list.Count(), 60);
        for (int i = 1; i < list.Count(); ++i) {
            const int order = caseSensitive ? platform::CompareText(list.At(i - 1), list.At(i))
                                            : platform::CompareTextNoCase(list.At(i - 1), list.At(i));
            EXPECT_LE(order, 0) << list.At(i - 1) << " before " << list.At(i);
        }
        // Every stored text is found where it is; texts in the gaps are not found.
        for (int i = 0; i < list.Count(); ++i) {
            const int found = list.IndexOf(list.At(i));
            ASSERT_NE(found, NotFound) << list.At(i);
            EXPECT_EQ(caseSensitive ? platform::CompareText(list.At(found), list.At(i))
                                    : platform::CompareTextNoCase(list.At(found), list.At(i)),
                      0);
        }
        for (const char* missing : {"", "A", "m5x", "zz", "00"}) EXPECT_EQ(list.IndexOf(missing), NotFound) << missing;
    }
}

TEST(TStringContainerTest, SortedCaseInsensitiveSearchIgnoresLetterCase) {
    TStringContainer list = Make({true, false, false, false, false});
    for (const char* text : {"delta", "Alpha", "charlie", "BRAVO", "echo"}) list.Add(text);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Alpha", "BRAVO", "charlie", "delta", "echo"}));
    EXPECT_EQ(list.IndexOf("bravo"), 1);
    EXPECT_EQ(list.IndexOf("ECHO"), 4);
    EXPECT_EQ(list.IndexOf("alpha"), 0);
    EXPECT_EQ(list.IndexOf("foxtrot"), NotFound);
    EXPECT_EQ(list.IndexOf(nullptr), NotFound);
}

TEST(TStringContainerTest, EqualTextsKeepTheOrderOfAdding) {
    TStringContainer list = Make({true, false, true, false, false});
    list.Add("b", 1);
    list.Add("a", 2);
    list.Add("B", 3);
    list.Add("c", 4);
    list.Add("b", 5);
    list.Add("A", 6);
    ASSERT_EQ(list.Count(), 6);
    std::vector<int> cookies;
    for (int i = 0; i < list.Count(); ++i) cookies.push_back(list.CookieAt(i));
    EXPECT_EQ(cookies, (std::vector<int>{2, 6, 1, 3, 5, 4}));
}

TEST(TStringContainerTest, SearchAmongEqualTextsAnswersTheFirstProbeThatMatches) {
    // The search halves from the middle and stops at the first equal item it meets, which
    // need not be the first of a run of equal texts.
    struct Case {
        std::vector<const char*> texts;
        const char* key;
        int expected;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "b", "b", "c"}, "b", 2},
        {{"b", "b"}, "b", 0},
        {{"a", "b", "b"}, "b", 1},
        {{"a", "a", "a", "a", "b"}, "b", 4},
        {{"a"}, "a", 0},
        {{"a"}, "b", NotFound},
        {{}, "a", NotFound},
    };
    for (const Case& c : cases) {
        TStringContainer list = Make({true, true, true, false, false});
        for (const char* text : c.texts) list.Add(text);
        EXPECT_EQ(list.IndexOf(c.key), c.expected) << c.key << " among " << c.texts.size();
    }
}

TEST(TStringContainerTest, SortedAddWithPositionAnswersWhereTheSearchFindsIt) {
    TStringContainer list = Make({true, false, false, true, true});
    EXPECT_EQ(list.Add("mango", -1, true), 0);
    EXPECT_EQ(list.Add("apple", -1, true), 0);
    EXPECT_EQ(list.Add(" ZEBRA ", -1, true), 2) << "found as the stored, trimmed and folded text";
    EXPECT_EQ(list.Add("kiwi", -1, true), 1);
    EXPECT_EQ(list.Add("APPLE", -1, true), -1);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"apple", "kiwi", "mango", "zebra"}));
}

TEST(TStringContainerTest, CookiesTravelWithTheirTexts) {
    TStringContainer list = Make({true, true, false, false, false});
    list.Add("b", 20);
    list.Add("a");
    list.Add("c", 30);
    EXPECT_EQ(list.CookieAt(0), -1) << "no cookie given";
    EXPECT_EQ(list.CookieAt(1), 20);
    EXPECT_EQ(list.CookieAt(2), 30);
    EXPECT_EQ(list.CookieAt(3), -1);
    EXPECT_EQ(list.CookieAt(-1), -1);
}

TEST(TStringContainerTest, BadIndexesGiveAnEmptyText) {
    for (bool sorted : {false, true}) {
        TStringContainer list = Make({sorted, true, false, false, false});
        EXPECT_STREQ(list.At(0), "");
        list.Add("x");
        EXPECT_STREQ(list.At(-1), "");
        EXPECT_STREQ(list.At(1), "");
        EXPECT_STREQ(list.At(0), "x");
    }
}

TEST(TStringContainerTest, GrowsByRoundedSteps) {
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        TStringContainer list = Make({sorted, true, false, false, false}, 3, 4);
        EXPECT_EQ(list.Capacity(), 3);
        for (int i = 0; i < 8; ++i) list.Add(std::to_string(i).c_str());
        EXPECT_EQ(list.Capacity(), 11);
        EXPECT_EQ(list.Count(), 8);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.IndexOf("1"), NotFound);
    }
}

}  // namespace
