/*
 * Each refusal first closes an interval that is over through flushLocked, then either writes its
 * line, while fewer than linesPerInterval_ have been written, or adds one to the count of its
 * reason. All state is guarded by mutex_. An interval starts only at the first refusal after the
 * previous one closed, so a quiet spell leaves no interval running and summaryDue() returns 0.
 */
#include "PrivilegedHelper/RefusalLog.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace tilio {

namespace {
constexpr const char* otherReasons = "other reasons";
}

// Each run of digits becomes one '#': "pid 4711 uid 1000" and "pid 12 uid 0" both give "pid # uid
// #", so the same refusal from other processes is one reason.
std::string RefusalLog::reasonOf(std::string_view line) {
    std::string reason;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(line[i]))) {
            if (reason.empty() || reason.back() != '#') reason.push_back('#');
            continue;
        }
        reason.push_back(line[i]);
    }
    return reason;
}

void RefusalLog::refused(std::string_view line) {
    std::lock_guard lock(mutex_);
    const double now = clock_.now();
    flushLocked(now);
    if (!started_) {
        started_ = true;
        intervalStart_ = now;
    }
    if (written_ < linesPerInterval_) {
        ++written_;
        logger_.error(category_, line);
        return;
    }
    ++counted_;
    auto reason = reasonOf(line);
    // Once maximumReasons distinct reasons are held, any new one is counted under otherReasons, so
    // the map holds at most maximumReasons + 1 keys.
    if (reasons_.size() >= maximumReasons && !reasons_.contains(reason)) reason = otherReasons;
    ++reasons_[reason];
}

void RefusalLog::flush() {
    std::lock_guard lock(mutex_);
    flushLocked(clock_.now());
}

double RefusalLog::summaryDue() const {
    std::lock_guard lock(mutex_);
    return counted_ > 0 ? intervalStart_ + interval_ : 0;
}

void RefusalLog::flushLocked(double now) {
    if (!started_ || now < intervalStart_ + interval_) return;
    if (counted_ > 0) {
        std::vector<std::pair<std::string, std::uint64_t>> byCount(reasons_.begin(), reasons_.end());
        // The most frequent reasons come first; stable_sort keeps reasons with equal counts in the
        // map's alphabetical order.
        std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string summary = "Refused or dropped " + std::to_string(counted_) + " more connections in " +
                              std::to_string(static_cast<long long>(std::lround(now - intervalStart_))) +
                              " s without logging each:";
        for (const auto& [reason, count] : byCount) summary += " " + std::to_string(count) + " x [" + reason + "]";
        logger_.error(category_, summary);
    }
    // The next interval starts with the next refusal.
    started_ = false;
    written_ = 0;
    counted_ = 0;
    reasons_.clear();
}

}  // namespace tilio
