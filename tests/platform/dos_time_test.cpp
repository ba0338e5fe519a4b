// The DOS date and time codec: fields to the 32-bit value and back, and which values name a
// real moment. The values are those Python's zipfile writes into a local header for the same
// date_time (date word << 16 | time word), so they come from outside this code.
#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platform::DosDateTime;

std::string Shown(const DosDateTime& f) {
    return std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day) + " " +
           std::to_string(f.hour) + ":" + std::to_string(f.minute) + ":" + std::to_string(f.second);
}

TEST(DosDateTimeCodec, FieldsAndValuesMatchWhatZipToolsWrite) {
    struct Case {
        DosDateTime fields;
        std::uint32_t value;
    };
    const Case cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x00210000u},
        {{2024, 5, 1, 12, 30, 14}, 0x58A163C7u},
        {{2000, 2, 29, 13, 30, 10}, 0x285D6BC5u},
        {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7Du},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.fields));
        EXPECT_EQ(platform::JoinDosDateTime(c.fields), c.value);
        const DosDateTime back = platform::SplitDosDateTime(c.value);
        EXPECT_EQ(Shown(back), Shown(c.fields));
        EXPECT_TRUE(platform::IsRealDosDateTime(c.value));
        EXPECT_TRUE(platform::IsRealDosDateTime(c.fields));
        EXPECT_EQ(platform::DosDateWord(c.value), c.value >> 16);
        EXPECT_EQ(platform::DosTimeWord(c.value), c.value & 0xFFFFu);
        EXPECT_EQ(platform::DosDateTimeOfWords(platform::DosDateWord(c.value), platform::DosTimeWord(c.value)), c.value);
    }
    // DOS keeps two-second steps: 23:59:59 is stored as 23:59:58, as zipfile stores it.
    EXPECT_EQ(platform::JoinDosDateTime({1999, 12, 31, 23, 59, 59}), 0x279FBF7Du);
    static_assert(platform::JoinDosDateTime({2024, 5, 1, 12, 30, 14}) == 0x58A163C7u, "usable in constants");
}

TEST(DosDateTimeCodec, OnlyRealMomentsAreReal) {
    struct Case {
        DosDateTime fields;
        bool real;
    };
    const Case cases[] = {
        {{2024, 2, 29, 0, 0, 0}, true},    {{2000, 2, 29, 0, 0, 0}, true},   // leap years, 2000 too
        {{2023, 2, 29, 0, 0, 0}, false},   {{2100, 2, 29, 0, 0, 0}, false},  // common years, 2100 too
        {{2010, 6, 30, 12, 0, 0}, true},   {{2010, 6, 31, 12, 0, 0}, false},
        {{2010, 0, 5, 12, 0, 0}, false},   {{2010, 13, 5, 12, 0, 0}, false}, {{2010, 5, 0, 12, 0, 0}, false},
        {{2010, 5, 5, 23, 59, 59}, true},  {{2010, 5, 5, 24, 0, 0}, false},  {{2010, 5, 5, 12, 60, 0}, false},
        {{2010, 5, 5, 12, 0, 60}, false},  {{1979, 12, 31, 23, 59, 58}, false}, {{2108, 1, 1, 0, 0, 0}, false},
        {{2010, 5, 5, -1, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsRealDosDateTime(c.fields), c.real) << Shown(c.fields);

    // Values whose fields name no moment, written bit by bit: the split shows them as they stand.
    struct Value {
        std::uint32_t value;
        const char* shown;
    };
    const Value values[] = {
        {(30u << 25) | (0u << 21) | (5u << 16) | (12u << 11), "2010-0-5 12:0:0"},     // month 0
        {(30u << 25) | (13u << 21) | (5u << 16) | (12u << 11), "2010-13-5 12:0:0"},   // month 13
        {(30u << 25) | (6u << 21) | (31u << 16) | (12u << 11), "2010-6-31 12:0:0"},   // 31 June
        {(30u << 25) | (5u << 21) | (5u << 16) | (24u << 11), "2010-5-5 24:0:0"},     // hour 24
        {(30u << 25) | (5u << 21) | (5u << 16) | (12u << 11) | (60u << 5), "2010-5-5 12:60:0"},
        {(30u << 25) | (5u << 21) | (5u << 16) | (12u << 11) | 30u, "2010-5-5 12:0:60"},
        {0u, "1980-0-0 0:0:0"},
    };
    for (const Value& v : values) {
        EXPECT_EQ(Shown(platform::SplitDosDateTime(v.value)), v.shown);
        EXPECT_FALSE(platform::IsRealDosDateTime(v.value)) << v.shown;
    }
}

}  // namespace
