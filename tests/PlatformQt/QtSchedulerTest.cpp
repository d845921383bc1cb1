#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Qt/QtScheduler.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;
using tilio::testing::processEventsUntil;

TEST(QtScheduler, RunsPostsInOrderAndTimersByDueTimeNotByPostingOrder) {
    QtScheduler scheduler;
    std::vector<int> order;
    const double start = scheduler.clock().now();  // before arming, so the last timer is due no earlier than start + 0.03
    scheduler.postAfter(0.03, [&] { order.push_back(3); });
    auto cancelled = scheduler.postAfter(0.01, [&] { order.push_back(-1); });
    scheduler.postAfter(0.015, [&] { order.push_back(2); });
    scheduler.post([&] { order.push_back(0); });
    scheduler.post([&] { order.push_back(1); });
    cancelled.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_GE(scheduler.clock().now() - start, 0.03) << "a timer never fires before its due time";
}

TEST(QtScheduler, TimersFireInsideANestedEventLoop) {
    // An open menu or a drag runs its own loop; delayed steps must not wait for it to end.
    QtScheduler scheduler;
    bool firedInside = false;
    QEventLoop nested;
    scheduler.post([&] {
        scheduler.postAfter(0.01, [&] {
            firedInside = nested.isRunning();
            nested.quit();
        });
        QTimer::singleShot(60000, &nested, &QEventLoop::quit);  // bound, for a failing run only
        nested.exec();
    });
    ASSERT_TRUE(processEventsUntil([&] { return !nested.isRunning() && firedInside; }));
}

TEST(QtScheduler, BackgroundResultsReturnOnTheMainThreadAndOffThreadPostsAreSafe) {
    QtScheduler scheduler;
    std::atomic<bool> ranOffMain{false};
    bool doneOnMain = false;
    int result = 0;
    scheduler.background(
        TaskPriority::userInitiated,
        [&] {
            ranOffMain = !scheduler.isMainThread();
            return 42;
        },
        [&](int value) {
            doneOnMain = scheduler.isMainThread();
            result = value;
        });
    bool delayedFromWorker = false;
    scheduler.runInBackground(TaskPriority::utility, [&] {
        scheduler.postAfter(0.005, [&] { delayedFromWorker = scheduler.isMainThread(); });
    });
    ASSERT_TRUE(processEventsUntil([&] { return result == 42 && delayedFromWorker; }));
    EXPECT_TRUE(ranOffMain);
    EXPECT_TRUE(doneOnMain);
}

TEST(QtScheduler, RepeatingTimerRunsUntilCancelled) {
    QtScheduler scheduler;
    int runs = 0;
    CancelHandle handle;
    handle = scheduler.postRepeating(0.005, [&] {
        if (++runs == 3) handle.cancel();
    });
    ASSERT_TRUE(processEventsUntil([&] { return runs >= 3; }));
    int settled = runs;
    bool more = processEventsUntil([&] { return runs > settled; }, 100);
    EXPECT_FALSE(more) << "no run after the cancel";
    EXPECT_EQ(runs, 3);
}

TEST(QtScheduler, ACancelledTimerLetsGoOfItsWorkLongBeforeItsDueTime) {
    // A burst of connections each arming an idle limit and cancelling it: what was cancelled must not stay
    // behind until it comes due, where a burst of tens of thousands froze the event loop when they did.
    QtScheduler scheduler;
    const auto held = std::make_shared<int>(0);
    for (int i = 0; i < 10000; ++i) scheduler.postAfter(60.0, [held] {}).cancel();
    EXPECT_LT(held.use_count(), 1000) << "cancelled timers are still held";
    bool fired = false;
    scheduler.postAfter(0.001, [&] { fired = true; });
    ASSERT_TRUE(processEventsUntil([&] { return fired; }));
}

TEST(QtScheduler, ATimerOfNoDelayPostedAgainFromItsOwnRunLetsTheEventLoopTurn) {
    QtScheduler scheduler;
    int runs = 0;
    std::function<void()> again = [&] {
        if (++runs < 100000) scheduler.postAfter(0, again);
    };
    scheduler.postAfter(0, again);
    bool posted = false;
    scheduler.post([&] { posted = true; });
    ASSERT_TRUE(processEventsUntil([&] { return posted; }));
    EXPECT_LT(runs, 100000) << "the event loop waited for all the runs";
}
