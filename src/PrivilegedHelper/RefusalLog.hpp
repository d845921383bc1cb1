#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

// Logs refused and dropped connections without letting a flood of them fill
// the log: the first `linesPerInterval` of each interval are written in full,
// the rest are counted by reason and written as one summary line once the
// interval is over. The reason is the refusal's text with its numbers
// (process and user ids, counts) left out, so that one flood is one reason.
// Safe from several threads.
class RefusalLog {
public:
    static constexpr int defaultLinesPerInterval = 5;
    static constexpr double defaultInterval = 60.0;
    // Reasons counted apart in one interval; any others are counted together.
    static constexpr std::size_t maximumReasons = 8;

    RefusalLog(const Clock& clock, Logger& logger, std::string category, int linesPerInterval = defaultLinesPerInterval,
               double interval = defaultInterval)
        : clock_(clock),
          logger_(logger),
          category_(std::move(category)),
          linesPerInterval_(linesPerInterval),
          interval_(interval) {}

    // `line`: the whole log line, with the refusal's details.
    void refused(std::string_view line);
    // Writes the summary of an interval that is over; the helper calls it when
    // `summaryDue()` has come, also while nothing is refused.
    void flush();
    // Clock time at which counted refusals are to be written; 0 when none are counted.
    double summaryDue() const;

    static std::string reasonOf(std::string_view line);

private:
    void flushLocked(double now);

    const Clock& clock_;
    Logger& logger_;
    std::string category_;
    int linesPerInterval_;
    double interval_;
    mutable std::mutex mutex_;
    double intervalStart_ = 0;
    bool started_ = false;
    int written_ = 0;
    std::uint64_t counted_ = 0;
    std::map<std::string, std::uint64_t> reasons_;
};

}  // namespace tilio
