// Text comparison and case folding: the properties the sorted lists and trees rely on.
#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_case.h"
#include "platform/text.h"

namespace {

using namespace platform;

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareText, OrdersAndEqualsTextsOnBothForms) {
    struct Case {
        const char* a;
        const char* b;
        int noCase;  // sign of CompareTextNoCase
        int exact;   // sign of CompareText, 2 when only "not equal" holds on every system
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 0, 2},
        {"Qvb_Installer", "qvb_installer", 0, 2},
        {"abc", "abd", -1, -1},
        {"abd", "abc", 1, 1},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"", "a", -1, -1},
        {"", "", 0, 0},
        {"data\\a.txt", "DATA\\B.TXT", -1, 2},
        {"file1", "file2", -1, -1},
        {"item", "Items", -1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareTextNoCase(c.a, c.b)), c.noCase) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(CompareTextNoCase(c.b, c.a)), -c.noCase) << c.b << " / " << c.a;
        if (c.exact == 2) {
            EXPECT_NE(CompareText(c.a, c.b), 0) << c.a << " / " << c.b;
            EXPECT_EQ(Sign(CompareText(c.a, c.b)), -Sign(CompareText(c.b, c.a))) << c.a << " / " << c.b;
        } else {
            EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.exact) << c.a << " / " << c.b;
        }
    }
}

TEST(CompareText, NullIsTheEmptyText) {
    EXPECT_EQ(CompareTextNoCase(nullptr, ""), 0);
    EXPECT_EQ(CompareText("", nullptr), 0);
    EXPECT_EQ(CompareText(nullptr, nullptr), 0);
    EXPECT_LT(CompareTextNoCase(nullptr, "a"), 0);
    EXPECT_GT(CompareText("a", nullptr), 0);
}

TEST(CompareText, CaseInsensitiveOrderIsTransitiveOverMixedCase) {
    const char* ordered[] = {"alpha", "BETA", "gamma", "Gammas", "ZETA"};
    for (std::size_t i = 0; i < std::size(ordered); ++i)
        for (std::size_t j = 0; j < std::size(ordered); ++j)
            EXPECT_EQ(Sign(CompareTextNoCase(ordered[i], ordered[j])), (i > j) - (i < j))
                << ordered[i] << " / " << ordered[j];
}

TEST(FoldCase, FoldsLettersOnlyAndTheGivenLengthOnly) {
    struct Case {
        std::string text;
        std::size_t length;
        std::string lower;
        std::string upper;
    };
    const Case cases[] = {
        {"C:\\Temp\\QVB_Run1.TMP", 20, "c:\\temp\\qvb_run1.tmp", "C:\\TEMP\\QVB_RUN1.TMP"},
        {"AbCdEf", 3, "abcdEf", "ABCdEf"},
        {"AbC", 0, "AbC", "AbC"},
        {"0123456789 !#$%&'()+,-.;=@[]^_`{}~", 35, "0123456789 !#$%&'()+,-.;=@[]^_`{}~",
         "0123456789 !#$%&'()+,-.;=@[]^_`{}~"},
        {std::string("Ab\0Cd", 5), 5, std::string("ab\0cd", 5), std::string("AB\0CD", 5)},
    };
    for (const Case& c : cases) {
        std::string lower = c.text;
        FoldToLower(lower.data(), c.length);
        EXPECT_EQ(lower, c.lower) << c.text;
        std::string upper = c.text;
        FoldToUpper(upper.data(), c.length);
        EXPECT_EQ(upper, c.upper) << c.text;
    }
}

// The order of terminated texts read only up to their first difference or NUL: A-Z as a-z,
// then byte values, a text before any longer one it begins.
TEST(CompareText, TerminatedTextsFoldAsciiAndCompareBytes) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"", "", 0},          {"", "a", -1},          {"abc", "ABC", 0},       {"abc", "abd", -1},
        {"ab", "abc", -1},    {"a_", "aZ", -1},       {"[", "a", -1},          {"Z", "[", 1},
        {"\xC4", "\xE4", -1}, {"a\xFF", "A\x80", 1}, {"C:\\Set\\e1", "c:\\set\\E1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareTerminatedIgnoringAsciiCase(c.a, c.b)), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(CompareTerminatedIgnoringAsciiCase(c.b, c.a)), -c.order) << c.b << " / " << c.a;
    }
}

}  // namespace
