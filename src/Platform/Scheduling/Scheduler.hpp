#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

enum class TaskPriority { userInitiated = 0, utility = 1, background = 2 };

// Handle of a delayed post. Copies share one flag; cancel() before the
// callback runs guarantees it never runs. A default handle cancels nothing.
class CancelHandle {
public:
    CancelHandle() = default;
    static CancelHandle make() { return CancelHandle(std::make_shared<std::atomic<bool>>(false)); }
    void cancel() const {
        if (flag_) flag_->store(true);
    }
    bool isCancelled() const { return flag_ && flag_->load(); }
    bool isValid() const { return static_cast<bool>(flag_); }

private:
    explicit CancelHandle(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

// The main queue, delayed posts and background work. Everything a component
// does later goes through one of these, so tests can run on virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    virtual const Clock& clock() const = 0;

    // Runs `fn` on the main thread after everything already posted.
    virtual void post(std::function<void()> fn) = 0;

    // Runs `fn` on the main thread once `seconds` of the clock have passed.
    virtual CancelHandle postAfter(double seconds, std::function<void()> fn) = 0;

    // Runs `fn` on the main thread every `interval` seconds of the clock (the
    // first time one interval from now) until the handle is cancelled. Due
    // times stay on the grid start + n × interval; a late run does not
    // shift the ones after it, and runs missed while the main thread was
    // busy are skipped, not run in a burst. An interval below 1 ms counts as 1 ms.
    virtual CancelHandle postRepeating(double interval, std::function<void()> fn);

    // Runs `work` off the main thread.
    virtual void runInBackground(TaskPriority priority, std::function<void()> work) = 0;

    // True on the thread that drains the main queue.
    virtual bool isMainThread() const = 0;

    // Runs `work` off the main thread and hands its result to `done` on the main queue.
    template <typename Work, typename Done>
    void background(TaskPriority priority, Work work, Done done) {
        runInBackground(priority, [this, work = std::move(work), done = std::move(done)]() mutable {
            using R = decltype(work());
            auto result = std::make_shared<R>(work());
            post([done = std::move(done), result]() mutable { done(std::move(*result)); });
        });
    }

    // The process's scheduler. The program sets it once at start; tests set their own.
    static Scheduler& main();
    static void setMain(Scheduler* scheduler);
};

}  // namespace tilio
