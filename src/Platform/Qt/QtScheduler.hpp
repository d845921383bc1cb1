#pragma once

#include <QObject>
#include <cstdint>
#include <vector>

#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Scheduling/ThreadPool.hpp"

class QTimer;

namespace tilio {

// The program's scheduler: the main queue is the Qt event loop of the thread
// that created it, delayed posts wait in a queue of our own behind one precise
// Qt timer (it also fires inside nested loops such as open menus and drags),
// background work runs on a thread pool and hands results back through the
// main queue. post() and postAfter() may be called from any thread.
class QtScheduler final : public Scheduler {
public:
    explicit QtScheduler(const Clock& clock = SystemClock::shared(), unsigned threads = 0);
    ~QtScheduler() override;

    const Clock& clock() const override { return clock_; }
    void post(std::function<void()> fn) override;
    CancelHandle postAfter(double seconds, std::function<void()> fn) override;
    void runInBackground(TaskPriority priority, std::function<void()> work) override;
    bool isMainThread() const override;

private:
    struct Timer {
        double due;
        std::uint64_t sequence;
        CancelHandle handle;
        std::function<void()> fn;
    };
    void add(Timer timer);
    void fireDue();
    void arm();

    const Clock& clock_;
    QObject* context_;  // lives on the main thread; receives queued calls and owns the timer
    QTimer* timer_;
    std::vector<Timer> timers_;  // a heap, earliest due first; main thread only
    std::uint64_t sequence_ = 0;
    std::size_t sweepAt_ = 64;  // size at which cancelled posts are swept out
    ThreadPool pool_;           // declared last: finishes before the context goes
};

}  // namespace tilio
