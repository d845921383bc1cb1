#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Scheduling/ThreadPool.hpp"

namespace tilio {

// Real scheduler for programs without Qt (the helper, tools, benchmarks):
// a main loop driven by run()/runFor() on the thread that created it, and a
// thread pool for background work. post() and postAfter() may be called from any thread.
class MainLoopScheduler final : public Scheduler {
public:
    explicit MainLoopScheduler(const Clock& clock = SystemClock::shared(), unsigned threads = 0);
    ~MainLoopScheduler() override;

    const Clock& clock() const override { return clock_; }
    void post(std::function<void()> fn) override;
    CancelHandle postAfter(double seconds, std::function<void()> fn) override;
    void runInBackground(TaskPriority priority, std::function<void()> work) override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

    // Drains the main queue until quit() is called.
    void run();
    // Drains the main queue for at most `seconds`, or until `until` returns true.
    void runFor(double seconds, const std::function<bool()>& until = {});
    void quit();

private:
    struct Timer {
        CancelHandle handle;
        std::function<void()> fn;
    };
    bool runOnce(double deadline);

    const Clock& clock_;
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::multimap<std::pair<double, std::uint64_t>, Timer> timers_;
    std::uint64_t sequence_ = 0;
    bool quit_ = false;
    ThreadPool pool_;
};

}  // namespace tilio
