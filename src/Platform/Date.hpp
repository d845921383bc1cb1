#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

// A point in time as seconds since 2001-01-01 00:00:00 UTC (the epoch of the
// layout file's dates), kept as a double so files read back bit for bit.
struct Date {
    static constexpr double unixOffset = 978307200.0;  // 2001-01-01 in Unix seconds

    double timeIntervalSinceReferenceDate = 0;

    static Date fromUnix(double seconds) { return Date{seconds - unixOffset}; }
    static Date fromWallTime(Clock::WallTime time);
    static Date now(const Clock& clock) { return fromWallTime(clock.wallNow()); }

    double unixSeconds() const { return timeIntervalSinceReferenceDate + unixOffset; }
    Date addingSeconds(double seconds) const { return Date{timeIntervalSinceReferenceDate + seconds}; }

    // "2026-12-14T13:53:57Z": whole seconds, UTC.
    std::string iso8601() const;
    // Accepts exactly the form iso8601() writes.
    static std::optional<Date> parseIso8601(std::string_view text);
    // "2026-12-14T13:53:57.123Z", the form of the log's time stamps.
    static std::optional<Date> parseIso8601WithMilliseconds(std::string_view text);

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

}  // namespace tilio
