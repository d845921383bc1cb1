#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManualScheduler.hpp"

using namespace tilio;

TEST(ManualScheduler, FiresTimersInDueOrderAtTheirOwnTimes) {
    ManualScheduler scheduler(100.0);
    std::vector<std::pair<int, double>> fired;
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
