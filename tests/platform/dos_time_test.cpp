// The DOS date and time codec: fields to the 32-bit value and back, and which values name a
// real moment. The values are those Python's zipfile writes into a local header for the same
// date_time (date word << 16 | time word), so they come from outside this code.
#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#ifndef _WIN32
#include "platform/files.h"
#include "scoped_environment.h"
#include "scratch_folder.h"
#endif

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

#ifndef _WIN32
// A DOS time is local time: the file's moment is the one the zone gives those fields, read back
// here as UTC fields. The expected moments are glibc's mktime's for the same fields (Python's
// time.mktime with TZ set, tm_isdst -1), the hour that daylight saving time skips included, in
// zones with whole, half and quarter hours, at both ends of the DOS range. The fields of the
// hour that is repeated name two moments, both the same local time; which of them mktime takes
// depends on what it was asked before, so either is right.
TEST(DosLocalTimes, BecomeTheMomentsThatTheZoneGivesThem) {
    struct Case {
        const char* zone;
        DosDateTime local;
        DosDateTime utc;
        DosDateTime repeated = {};  // the second moment of a repeated hour, or 1980-01-01 00:00
    };
    const Case cases[] = {
        {"Europe/Berlin", {2024, 5, 1, 12, 0, 0}, {2024, 5, 1, 10, 0, 0}},
        {"Europe/Berlin", {2024, 1, 15, 8, 30, 10}, {2024, 1, 15, 7, 30, 10}},
        {"Europe/Berlin", {2024, 3, 30, 2, 30, 0}, {2024, 3, 30, 1, 30, 0}},  // the day before the change
        {"Europe/Berlin", {2024, 3, 31, 2, 30, 0}, {2024, 3, 31, 1, 30, 0}},  // skipped
        {"Europe/Berlin", {2024, 10, 27, 2, 30, 0}, {2024, 10, 27, 0, 30, 0}, {2024, 10, 27, 1, 30, 0}},
        {"America/New_York", {2023, 7, 4, 23, 59, 58}, {2023, 7, 5, 3, 59, 58}},
        {"America/New_York", {2023, 3, 12, 2, 30, 0}, {2023, 3, 12, 7, 30, 0}},  // skipped
        {"America/New_York", {2023, 11, 5, 1, 30, 0}, {2023, 11, 5, 5, 30, 0}, {2023, 11, 5, 6, 30, 0}},
        {"America/Sao_Paulo", {2018, 11, 4, 0, 30, 0}, {2018, 11, 4, 3, 30, 0}},  // skipped midnight
        {"Australia/Lord_Howe", {2024, 1, 1, 12, 0, 0}, {2024, 1, 1, 1, 0, 0}},
        {"Australia/Lord_Howe", {2024, 4, 7, 1, 45, 0}, {2024, 4, 6, 14, 45, 0}, {2024, 4, 6, 15, 15, 0}},
        {"Asia/Kolkata", {1980, 1, 2, 0, 0, 0}, {1980, 1, 1, 18, 30, 0}},
        {"Pacific/Kiritimati", {2107, 12, 31, 10, 0, 0}, {2107, 12, 30, 20, 0, 0}},
        {"UTC", {2000, 2, 29, 23, 59, 58}, {2000, 2, 29, 23, 59, 58}},
    };
    qvbtest::ScratchFolder scratch;
    qvbtest::WriteHostFile(scratch.Host("timed.txt"), "t");
    const std::string path = scratch.System("timed.txt");
    // Gone last, after the variable has its value back, so that the process's own zone is read
    // again however the test ends.
    struct ReadZoneAgain {
        ~ReadZoneAgain() { tzset(); }
    } readZoneAgain;
    {
        qvbtest::ScopedEnvironment environment;
        for (const Case& c : cases) {
            environment.Set("TZ", std::string(c.zone));
            tzset();
            ASSERT_TRUE(platform::SetLastWriteTimeDos(path, platform::JoinDosDateTime(c.local)))
                << c.zone << " " << Shown(c.local);
            environment.Set("TZ", std::string("UTC"));
            tzset();
            std::uint32_t back = 0;
            ASSERT_TRUE(platform::GetLastWriteTimeDos(path, back)) << c.zone << " " << Shown(c.local);
            const std::string moment = Shown(platform::SplitDosDateTime(back));
            if (c.repeated.year != 1980 && moment == Shown(c.repeated)) continue;
            EXPECT_EQ(moment, Shown(c.utc)) << c.zone << " " << Shown(c.local);
        }
    }
}
#endif  // _WIN32

}  // namespace
