#pragma once

#include <QObject>
#include <QPointer>

#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Scheduling/ThreadPool.hpp"

namespace tilio {

// The program's scheduler: the main queue is the Qt event loop of the thread
// that created it, delayed posts are precise Qt timers (they also fire inside
// nested loops such as open menus and drags), background work runs on a
// thread pool and hands results back through the main queue. post() and
// postAfter() may be called from any thread.
class QtScheduler final : public Scheduler {
public:
    explicit QtScheduler(const Clock& clock = SystemClock::shared(), unsigned threads = 0);
    ~QtScheduler() override;

    const Clock& clock() const override { return clock_; }
    void post(std::function<void()> fn) override;
    CancelHandle postAfter(double seconds, std::function<void()> fn) override;
    // A repeating precise Qt timer; it is deleted at its first run after the cancel.
    CancelHandle postRepeating(double interval, std::function<void()> fn) override;
    void runInBackground(TaskPriority priority, std::function<void()> work) override;
    bool isMainThread() const override;

private:
    void startTimer(double due, CancelHandle handle, std::function<void()> fn);
    void startRepeatingTimer(double interval, CancelHandle handle, std::function<void()> fn);

    const Clock& clock_;
    QObject* context_;  // lives on the main thread; receives queued calls and owns the timers
    ThreadPool pool_;   // declared last: finishes before the context goes
};

}  // namespace tilio
