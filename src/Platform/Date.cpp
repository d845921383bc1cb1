/*
 * Converts between Date and UTC text in two fixed layouts, going through the C time functions in
 * Unix seconds. Parsing checks the punctuation, reads each field as digits, then round-trips
 * through timegm and gmtime_r to reject days a month lacks.
 */
#include "Platform/Date.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tilio {

Date Date::fromWallTime(Clock::WallTime time) {
    return fromUnix(std::chrono::duration<double>(time.time_since_epoch()).count());
}

std::string Date::iso8601() const {
    // floor rather than truncation, so a time of −0.5 Unix seconds prints as 23:59:59 of the day
    // before, the second it falls in.
    auto seconds = static_cast<std::time_t>(std::floor(unixSeconds()));
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

namespace {

// YYYY-MM-DDTHH:MM:SSZ, or YYYY-MM-DDTHH:MM:SS.mmmZ when `milliseconds` is set.
std::optional<Date> parseUtc(std::string_view text, bool milliseconds) {
    // Index of the 'Z': 19 without milliseconds and 23 with them; the text must end right there.
    const std::size_t zone = milliseconds ? 23 : 19;
    if (text.size() != zone + 1 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[zone] != 'Z' || (milliseconds && text[19] != '.'))
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) -> int {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            // A non-digit makes the whole field −1, which the range check below rejects.
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    int millis = milliseconds ? number(20, 3) : 0;
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || millis < 0)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t unix = timegm(&tm);
    std::tm check{};
    gmtime_r(&unix, &check);
    // timegm normalises an out-of-range day, so 2025-02-30 comes back as 2 March and fails this
    // comparison.
    if (check.tm_mday != day || check.tm_mon != month - 1) return std::nullopt;  // e.g. February 30
    return Date::fromUnix(static_cast<double>(unix) + millis / 1000.0);
}

}  // namespace

std::optional<Date> Date::parseIso8601(std::string_view text) { return parseUtc(text, false); }

std::optional<Date> Date::parseIso8601WithMilliseconds(std::string_view text) { return parseUtc(text, true); }

}  // namespace tilio
