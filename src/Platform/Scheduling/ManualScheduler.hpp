#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// Scheduler for tests: one thread, virtual time. Background work is queued
// and run on the calling thread by runUntilIdle()/advance(), unless held.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(double start = 1000.0);

    const Clock& clock() const override { return clock_; }
    ManualClock& manualClock() { return clock_; }
    void post(std::function<void()> fn) override;
    CancelHandle postAfter(double seconds, std::function<void()> fn) override;
    CancelHandle postRepeating(double interval, std::function<void()> fn) override;
    void runInBackground(TaskPriority priority, std::function<void()> work) override;
    bool isMainThread() const override { return true; }

    // Runs main-queue and background work (not future timers) until none is left.
    void runUntilIdle();
    // Moves time forward, firing timers at their due times in order, running
    // everything that becomes ready along the way.
    void advance(double seconds);
    // Runs only the main queue until it is empty.
    void drainMainQueue();

    // While held, background work stays queued until released or run by hand.
    void holdBackgroundWork(bool hold) { holdBackground_ = hold; }
    bool runOneBackgroundTask();
    std::size_t pendingBackgroundTasks() const { return background_.size(); }
    std::size_t pendingMainTasks() const { return main_.size(); }
    std::size_t pendingTimers() const;
    double now() const { return clock_.now(); }

private:
    struct Timer {
        CancelHandle handle;
        std::function<void()> fn;
        double interval = 0;  // repeats when positive
    };
    bool runReady();

    ManualClock clock_;
    std::deque<std::function<void()>> main_;
    std::deque<std::function<void()>> background_;
    std::multimap<std::pair<double, std::uint64_t>, Timer> timers_;
    std::uint64_t sequence_ = 0;
    bool holdBackground_ = false;
};

}  // namespace tilio
