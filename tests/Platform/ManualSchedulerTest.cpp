/*
 * Drives ManualScheduler's virtual clock by hand to check timer order and times, cancellation,
 * timers posted from inside timers, held background work and repeating timers. A small wrapper
 * forwards everything but postRepeating, which tests the Scheduler base's repeating logic built on
 * postAfter alone. That includes how the logic realigns to its grid after a late run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Scheduling/ManualScheduler.hpp"

using namespace tilio;

TEST(ManualScheduler, FiresTimersInDueOrderAtTheirOwnTimes) {
    ManualScheduler scheduler(100.0);
    std::vector<std::pair<int, double>> fired;
    // Starting at 100, the timers fall due at 102, 100.5 and 102; advancing by 1 runs only the
    // 100.5 one, and the two due at 102 run in the order they were posted.
    scheduler.postAfter(2.0, [&] { fired.push_back({2, scheduler.now()}); });
    scheduler.postAfter(0.5, [&] { fired.push_back({1, scheduler.now()}); });
    scheduler.postAfter(2.0, [&] { fired.push_back({3, scheduler.now()}); });
    scheduler.advance(1.0);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_DOUBLE_EQ(fired[0].second, 100.5);
    EXPECT_DOUBLE_EQ(scheduler.now(), 101.0);
    scheduler.advance(5.0);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[1].first, 2);
    EXPECT_EQ(fired[2].first, 3);
    EXPECT_DOUBLE_EQ(fired[1].second, 102.0);
}

TEST(ManualScheduler, CancelledTimerNeverRunsAndTimersPostedByTimersFireInTheSameAdvance) {
    ManualScheduler scheduler;
    int cancelled = 0, chained = 0;
    auto handle = scheduler.postAfter(1.0, [&] { ++cancelled; });
    // The inner timer falls due at 2.0, inside the same advance(2.0), so it must run before
    // advance returns.
    scheduler.postAfter(1.0, [&] { scheduler.postAfter(1.0, [&] { ++chained; }); });
    handle.cancel();
    scheduler.advance(2.0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(chained, 1);
}

TEST(ManualScheduler, BackgroundResultComesBackOnTheMainQueueAndCanBeHeld) {
    ManualScheduler scheduler;
    scheduler.holdBackgroundWork(true);
    int result = 0;
    scheduler.background(TaskPriority::utility, [] { return 42; }, [&](int value) { result = value; });
    scheduler.runUntilIdle();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(scheduler.pendingBackgroundTasks(), 1u);
    scheduler.holdBackgroundWork(false);
    scheduler.runUntilIdle();
    EXPECT_EQ(result, 42);
}

TEST(ManualScheduler, RepeatingTimerFiresEveryIntervalUntilCancelledEvenFromItsOwnRun) {
    ManualScheduler scheduler(100.0);
    std::vector<double> times;
    CancelHandle handle;
    // The lambda captures handle by reference, so it sees the handle assigned here and can cancel
    // its own timer during its third run.
    handle = scheduler.postRepeating(0.05, [&] {
        times.push_back(scheduler.now());
        if (times.size() == 3) handle.cancel();
    });
    // Runs at 100.05 and 100.1 fit within 0.12; the run at 100.15 waits for the next advance.
    scheduler.advance(0.12);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[0], 100.05);
    EXPECT_DOUBLE_EQ(times[1], 100.1);
    scheduler.advance(1.0);
    ASSERT_EQ(times.size(), 3u) << "the third run cancelled its own timer";
    EXPECT_DOUBLE_EQ(times[2], 100.15);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

namespace {
// Leaves postRepeating to the Scheduler's own implementation over postAfter.
class DelayOnlyScheduler final : public Scheduler {
public:
    // Holds a reference, so the ManualScheduler must outlive this wrapper.
    explicit DelayOnlyScheduler(ManualScheduler& inner) : inner_(inner) {}
    const Clock& clock() const override { return inner_.clock(); }
    void post(std::function<void()> fn) override { inner_.post(std::move(fn)); }
    CancelHandle postAfter(double s, std::function<void()> fn) override { return inner_.postAfter(s, std::move(fn)); }
    void runInBackground(TaskPriority p, std::function<void()> w) override { inner_.runInBackground(p, std::move(w)); }
    bool isMainThread() const override { return true; }

private:
    ManualScheduler& inner_;
};
}  // namespace

TEST(ManualScheduler, RepeatingOverDelayedPostsKeepsItsGridAndSkipsRunsMissedWhileBusy) {
    ManualScheduler manual(0.0);
    DelayOnlyScheduler scheduler(manual);
    std::vector<double> times;
    auto handle = scheduler.postRepeating(0.1, [&] {
        times.push_back(manual.now());
        // Moving the clock from inside the first run leaves now() at 0.45, past the runs due at
        // 0.2, 0.3 and 0.4.
        if (times.size() == 1) manual.manualClock().advance(0.35);  // a busy main thread
    });
    manual.advance(0.65);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[0], 0.1, 1e-9);
    EXPECT_NEAR(times[1], 0.45, 1e-9) << "the run due at 0.2 comes late, once";
    EXPECT_NEAR(times[2], 0.5, 1e-9) << "0.3 and 0.4 are skipped; the grid is kept";
    EXPECT_NEAR(times[3], 0.6, 1e-9);
    handle.cancel();
    manual.advance(1);
    EXPECT_EQ(times.size(), 4u);
}
