/*
 * Implements the test scheduler on one thread. Posts, timers and background work sit in plain
 * containers with no locking, and nothing runs until runUntilIdle, advance or drainMainQueue is
 * called. Time moves only inside advance, which steps the ManualClock to each timer's due time in
 * order, so callbacks see the time they were due.
 */
#include "Platform/Scheduling/ManualScheduler.hpp"

#include <algorithm>

namespace tilio {

ManualScheduler::ManualScheduler(double start) : clock_(start) {}

void ManualScheduler::post(std::function<void()> fn) { main_.push_back(std::move(fn)); }

CancelHandle ManualScheduler::postAfter(double seconds, std::function<void()> fn) {
    auto handle = CancelHandle::make();
    double due = clock_.now() + (seconds > 0 ? seconds : 0);
    timers_.emplace(std::make_pair(due, sequence_++), Timer{handle, std::move(fn)});
    return handle;
}

CancelHandle ManualScheduler::postRepeating(double interval, std::function<void()> fn) {
    auto handle = CancelHandle::make();
    interval = std::max(interval, 0.001);
    // Unlike the base version, a repeat is one stored timer with an interval that runReady
    // re-arms.
    timers_.emplace(std::make_pair(clock_.now() + interval, sequence_++), Timer{handle, std::move(fn), interval});
    return handle;
}

void ManualScheduler::runInBackground(TaskPriority, std::function<void()> work) {
    background_.push_back(std::move(work));
}

std::size_t ManualScheduler::pendingTimers() const {
    std::size_t count = 0;
    for (const auto& [key, timer] : timers_)
        if (!timer.handle.isCancelled()) ++count;
    return count;
}

bool ManualScheduler::runOneBackgroundTask() {
    if (background_.empty()) return false;
    auto work = std::move(background_.front());
    background_.pop_front();
    work();
    return true;
}

void ManualScheduler::drainMainQueue() {
    while (!main_.empty()) {
        auto fn = std::move(main_.front());
        main_.pop_front();
        fn();
    }
}

// Runs due timers, the main queue and background work once; true when anything ran.
bool ManualScheduler::runReady() {
    bool ran = false;
    // A timer posted during this loop with zero delay is already due and runs in the same pass.
    while (!timers_.empty() && timers_.begin()->first.first <= clock_.now()) {
        auto node = timers_.extract(timers_.begin());
        Timer& timer = node.mapped();
        if (!timer.handle.isCancelled()) {
            if (timer.interval > 0) {
                // Re-armed before it runs, so the callback may cancel its own handle.
                const double due = node.key().first + timer.interval;
                // Copied because the original fn is moved into the new timer entry.
                auto copy = timer.fn;
                timers_.emplace(std::make_pair(due, sequence_++), Timer{timer.handle, std::move(timer.fn), timer.interval});
                copy();
            } else {
                timer.fn();
            }
        }
        ran = true;
    }
    if (!main_.empty()) {
        drainMainQueue();
        ran = true;
    }
    // At most one background task per pass, so main-queue work it posts runs before the next task.
    if (!holdBackground_ && runOneBackgroundTask()) ran = true;
    return ran;
}

void ManualScheduler::runUntilIdle() {
    while (runReady()) {
    }
}

void ManualScheduler::advance(double seconds) {
    const double target = clock_.now() + seconds;
    runUntilIdle();
    // For example, now 1000 and advance(5) with timers at 1002 and 1004: the clock is set to 1002,
    // then 1004, then 1005, with runUntilIdle at each step.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        double due = timers_.begin()->first.first;
        if (due > clock_.now()) clock_.setNow(due);
        runUntilIdle();
    }
    if (target > clock_.now()) clock_.setNow(target);
    runUntilIdle();
}

}  // namespace tilio
