/*
 * Reads process time from the standard steady and system clocks, and offers a test clock whose
 * monotonic seconds move only through advance or setNow. ManualClock derives wall time from its
 * monotonic value plus a stored offset, so advancing it moves both together. Every ManualClock
 * member takes the mutex.
 */
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock::WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(double start, WallTime wallStart) : now_(start) {
    // For the defaults, a start of 1000 and a wall start of 1,800,000,000 s give an offset of
    // 1,799,999,000.
    wallOffset_ = std::chrono::duration<double>(wallStart.time_since_epoch()).count() - start;
}

double ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Clock::WallTime ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    auto seconds = std::chrono::duration<double>(now_ + wallOffset_);
    return WallTime(std::chrono::duration_cast<WallTime::duration>(seconds));
}

void ManualClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
}

void ManualClock::setNow(double seconds) {
    std::lock_guard lock(mutex_);
    now_ = seconds;
}

void ManualClock::setWallNow(WallTime wall) {
    std::lock_guard lock(mutex_);
    wallOffset_ = std::chrono::duration<double>(wall.time_since_epoch()).count() - now_;
}

}  // namespace tilio
