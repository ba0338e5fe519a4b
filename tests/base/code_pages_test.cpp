// Conversions between UTF-8 and the Windows ANSI code pages. The expected bytes are those of
// the code pages' published tables (Microsoft's bestfit and Unicode.org mapping files).
#include "base/code_pages.h"

#include <gtest/gtest.h>

namespace {

struct Conversion {
    unsigned codePage;
    std::string utf8;
    std::string bytes;
};

TEST(CodePages, CharactersBecomeTheBytesOfThePublishedTables) {
    const Conversion cases[] = {
        {1252, "gr\xC3\xBC\xC3\x9F" "e.txt", "gr\xFC\xDF" "e.txt"},        // grüße
        {1252, "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC", "\xC4\xD6\xDC\xE4\xF6\xFC"},
        {1252, "\xE2\x82\xAC \xE2\x80\x9E\xE2\x80\x9C \xC5\xB8", "\x80 \x84\x93 \x9F"},  // € „“ Ÿ
        {1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},          // Łódź
        {1250, "\xC4\x8D\xC5\x99", "\xE8\xF8"},                               // čř
        {1251, "\xD0\x9C\xD0\xB8\xD1\x80", "\xCC\xE8\xF0"},                   // Мир
        {1253, "\xCE\xA9\xCE\xB1", "\xD9\xE1"},                               // Ωα
        {1254, "\xC4\xB0\xC5\x9F", "\xDD\xFE"},                               // İş
        {874, "\xE0\xB8\x81", "\xA1"},                                        // ก
        {65001, "gr\xC3\xBC\xC3\x9F" "e", "gr\xC3\xBC\xC3\x9F" "e"},
        {1252, "plain ASCII 0-9", "plain ASCII 0-9"},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.utf8);
        std::string bytes, missing;
        ASSERT_TRUE(Utf8ToCodePage(c.codePage, c.utf8, bytes, missing)) << missing;
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(CodePageToUtf8(c.codePage, c.bytes), c.utf8);
    }
}

TEST(CodePages, WhatTheCodePageCannotHoldIsNamed) {
    const struct {
        unsigned codePage;
        std::string utf8;
        std::string missing;
    } cases[] = {
        {1252, "a\xE6\x97\xA5" "b", "\xE6\x97\xA5"},    // 日
        {1252, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x81"},  // Ł is not in 1252
        {1250, "\xC3\x9F\xC3\xA6", "\xC3\xA6"},         // ß is in 1250, æ is not
        {1251, "\xC3\xBC", "\xC3\xBC"},                  // ü is not in 1251
        {1252, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // an emoji
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string bytes, missing;
        EXPECT_FALSE(Utf8ToCodePage(c.codePage, c.utf8, bytes, missing));
        EXPECT_EQ(missing, c.missing);
    }
}

TEST(CodePages, TextThatIsNoUtf8IsRefusedWithoutACharacter) {
    for (const std::string& bad : {std::string("gr\xFC\xDF" "e"), std::string("\xC3"), std::string("\xC0\xAF"),
                                   std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80")}) {
        std::string bytes, missing = "x";
        EXPECT_FALSE(Utf8ToCodePage(1252, bad, bytes, missing));
        EXPECT_EQ(missing, "");
        EXPECT_FALSE(Utf8ToCodePage(65001, bad, bytes, missing));
    }
}

TEST(CodePages, UndefinedBytesShowAsTheReplacementCharacter) {
    EXPECT_EQ(CodePageToUtf8(1252, "a\x81" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(CodePageToUtf8(65001, "a\xFC" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(CodePages, OnlyTheKnownCodePagesConvert) {
    for (unsigned page : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 65001u})
        EXPECT_TRUE(IsKnownCodePage(page)) << page;
    for (unsigned page : {0u, 437u, 932u, 1200u, 1259u, 65000u}) EXPECT_FALSE(IsKnownCodePage(page)) << page;
    std::string bytes, missing;
    EXPECT_FALSE(Utf8ToCodePage(932, "abc", bytes, missing));
}

TEST(CodePages, CharacterAtTellsTheCharacterAndItsBytes) {
    struct Case {
        unsigned codePage;
        std::string text;
        std::size_t at;
        char32_t character;  // 0 when undefined
        std::size_t length;
        bool defined;
    };
    const Case cases[] = {
        {1252, "a", 0, U'a', 1, true},
        {1252, "x\x80", 1, 0x20AC, 1, true},         // the euro sign
        {1252, "\x81", 0, 0, 1, false},              // no character in 1252
        {1251, "\xC0", 0, 0x0410, 1, true},          // Cyrillic А
        {65001, "\xC3\xA4!", 0, 0x00E4, 2, true},    // ä
        {65001, "\xE2\x82\xAC", 0, 0x20AC, 3, true},
        {65001, "\xF0\x90\x90\x80", 0, 0x10400, 4, true},
        {65001, "\xC3" "a", 0, 0, 1, false},          // a lead byte without its follower
        {65001, "\xBC", 0, 0, 1, false},              // a follower alone
        {65001, "\xC0\x80", 0, 0, 1, false},         // an overlong NUL
        {932, "\x82\xA0", 0, 0, 1, false},           // a code page not known here
        {932, "Z", 0, U'Z', 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " at " + std::to_string(c.at));
        const CodePageCharacter decoded = CharacterAt(c.codePage, c.text, c.at);
        EXPECT_EQ(decoded.character, c.character);
        EXPECT_EQ(decoded.length, c.length);
        EXPECT_EQ(decoded.defined, c.defined);
    }
}

}  // namespace
