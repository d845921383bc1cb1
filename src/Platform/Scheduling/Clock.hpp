#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

namespace tilio {

// Monotonic seconds since an arbitrary origin, and wall time. Every delay,
// debounce and animation reads one of these so tests can drive time.
class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual double now() const = 0;       // monotonic seconds
    virtual WallTime wallNow() const = 0;  // calendar time
};

class SystemClock final : public Clock {
public:
    double now() const override;
    WallTime wallNow() const override;
    static SystemClock& shared();
};

// A clock that moves only when told to. Safe to read from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1000.0,
                         WallTime wallStart = WallTime(std::chrono::seconds(1'800'000'000)));
    double now() const override;
    WallTime wallNow() const override;
    void advance(double seconds);
    void setNow(double seconds);
    void setWallNow(WallTime wall);

private:
    mutable std::mutex mutex_;
    double now_;
    double wallOffset_;  // wall seconds since epoch minus monotonic seconds
};

}  // namespace tilio
