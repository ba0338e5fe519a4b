#include "text/dos_time.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dos_time.h"

namespace qvbpack {

namespace {

// Reads exactly count digits at text[pos].
bool Digits(const std::string& text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> ParseDosTime(const std::string& text) {
    // 0123456789012345678
    // YYYY-MM-DDTHH:MM:SS
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    platform::DosDateTime fields;
    if (!Digits(text, 0, 4, fields.year) || !Digits(text, 5, 2, fields.month) || !Digits(text, 8, 2, fields.day) ||
        !Digits(text, 11, 2, fields.hour) || !Digits(text, 14, 2, fields.minute) ||
        !Digits(text, 17, 2, fields.second))
        return std::nullopt;
    if (!platform::IsRealDosDateTime(fields)) return std::nullopt;
    return platform::JoinDosDateTime(fields);
}

std::string FormatDosTime(std::uint32_t dos) {
    const platform::DosDateTime fields = platform::SplitDosDateTime(dos);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", fields.year, fields.month, fields.day,
                  fields.hour, fields.minute, fields.second);
    return text;
}

std::uint32_t DosTimeFromEpoch(std::int64_t seconds) {
    constexpr std::int64_t kFirst = 315532800;   // 1980-01-01 00:00:00 UTC
    constexpr std::int64_t kLast = 4354819198;   // 2107-12-31 23:59:58 UTC
    if (seconds < kFirst) seconds = kFirst;
    if (seconds > kLast) seconds = kLast;
    std::int64_t days = seconds / 86400;
    const int secondsOfDay = static_cast<int>(seconds % 86400);
    // Civil date from days since 1970-01-01, counted in 400-year eras that start on 1 March so
    // that the leap day falls at the end of a year.
    days += 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return platform::JoinDosDateTime({year, month, day, secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60});
}

std::optional<std::uint32_t> SourceDateEpoch(bool& ok) {
    ok = true;
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (value == nullptr) return std::nullopt;
    const std::string text(value);
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        ok = false;
        return std::nullopt;
    }
    return DosTimeFromEpoch(std::strtoll(text.c_str(), nullptr, 10));
}

}  // namespace qvbpack
