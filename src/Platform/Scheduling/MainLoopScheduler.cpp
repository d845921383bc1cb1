/*
 * Implements the non-Qt scheduler. post and postAfter push into a queue or a timer map under one
 * mutex and wake the loop, runOnce takes the next due timer or queued function and runs it outside
 * the lock, and run or runFor repeat runOnce until quit or a deadline. Background work goes to a
 * ThreadPool. The file also holds the process-wide main scheduler pointer and the repeating-timer
 * logic used by schedulers that do not override postRepeating.
 */
#include "Platform/Scheduling/MainLoopScheduler.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace tilio {

namespace {
std::atomic<Scheduler*> gMainScheduler{nullptr};
}

Scheduler& Scheduler::main() {
    // A scheduler set with setMain wins; otherwise a function-local MainLoopScheduler on the
    // system clock is created on first use.
    if (Scheduler* scheduler = gMainScheduler.load()) return *scheduler;
    static MainLoopScheduler fallback;
    return fallback;
}

void Scheduler::setMain(Scheduler* scheduler) { gMainScheduler = scheduler; }

namespace {
// One run of a repeating timer through postAfter; arms the next run at the
// first grid time after now.
void armRepeating(Scheduler& scheduler, double due, double interval, CancelHandle handle,
                  std::shared_ptr<std::function<void()>> fn) {
    const double delay = due - scheduler.clock().now();
    auto inner = scheduler.postAfter(delay, [&scheduler, due, interval, handle, fn] {
        if (handle.isCancelled()) return;
        const double now = scheduler.clock().now();
        double next = due + interval;
        // A late run jumps to the first grid time after now: due 10, interval 2 and now 15.5 give
        // floor(2.75)+1 = 3, so next is 16 and 12 and 14 are skipped.
        if (next <= now) next = due + interval * (std::floor((now - due) / interval) + 1);
        // Armed before fn runs, so a callback that cancels the handle also stops the next run.
        armRepeating(scheduler, next, interval, handle, fn);
        (*fn)();
    });
    (void)inner;  // the shared handle is checked when the run comes due
}
}  // namespace

CancelHandle Scheduler::postRepeating(double interval, std::function<void()> fn) {
    interval = std::max(interval, 0.001);
    auto handle = CancelHandle::make();
    armRepeating(*this, clock().now() + interval, interval, handle,
                 std::make_shared<std::function<void()>>(std::move(fn)));
    return handle;
}

MainLoopScheduler::MainLoopScheduler(const Clock& clock, unsigned threads)
    : clock_(clock), mainThread_(std::this_thread::get_id()), pool_(threads) {}

MainLoopScheduler::~MainLoopScheduler() {
    Scheduler* self = this;
    // Clears the global pointer only if it still points at this scheduler.
    gMainScheduler.compare_exchange_strong(self, nullptr);
}

void MainLoopScheduler::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    wake_.notify_all();
}

CancelHandle MainLoopScheduler::postAfter(double seconds, std::function<void()> fn) {
    auto handle = CancelHandle::make();
    {
        std::lock_guard lock(mutex_);
        double due = clock_.now() + (seconds > 0 ? seconds : 0);
        // The sequence number keeps timers with equal due times in posting order.
        timers_.emplace(std::make_pair(due, sequence_++), Timer{handle, std::move(fn)});
    }
    wake_.notify_all();
    return handle;
}

void MainLoopScheduler::runInBackground(TaskPriority priority, std::function<void()> work) {
    pool_.submit(priority, std::move(work));
}

// Waits until something is ready or the deadline passes, then runs it.
bool MainLoopScheduler::runOnce(double deadline) {
    std::function<void()> fn;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (quit_) return false;
            double now = clock_.now();
            // Due timers come before queued posts; a cancelled one is dropped and the search
            // starts over.
            if (!timers_.empty() && timers_.begin()->first.first <= now) {
                auto node = timers_.extract(timers_.begin());
                if (node.mapped().handle.isCancelled()) continue;
                fn = std::move(node.mapped().fn);
                break;
            }
            if (!queue_.empty()) {
                fn = std::move(queue_.front());
                queue_.pop_front();
                break;
            }
            double wakeAt = deadline;
            if (!timers_.empty() && timers_.begin()->first.first < wakeAt) wakeAt = timers_.begin()->first.first;
            if (now >= deadline) return false;
            double wait = wakeAt - now;
            if (wait > 0.05) wait = 0.05;  // the clock may be virtual; look again soon
            wake_.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }
    // Runs outside the lock so fn may post or schedule again without blocking on the mutex.
    fn();
    return true;
}

void MainLoopScheduler::run() {
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    // runOnce returns false once quit_ is set, and the locked check also ends the loop right after
    // a function that called quit.
    while (runOnce(1e300) || !quit_) {
        std::lock_guard lock(mutex_);
        if (quit_) break;
    }
}

void MainLoopScheduler::runFor(double seconds, const std::function<bool()>& until) {
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    const double deadline = clock_.now() + seconds;
    while (clock_.now() < deadline) {
        if (until && until()) return;
        // With an until predicate each wait is capped at 10 ms so the predicate is checked often.
        if (!runOnce(until ? std::min(deadline, clock_.now() + 0.01) : deadline)) {
            std::lock_guard lock(mutex_);
            if (quit_) return;
        }
    }
}

void MainLoopScheduler::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

}  // namespace tilio
