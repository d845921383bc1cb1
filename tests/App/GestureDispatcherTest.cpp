/*
 * Checks how TilioTrackpadGestureEventDispatcher batches gesture events: runs of changed events
 * collapse to the latest one, and every other event keeps its place. A ManualScheduler stands in
 * for the main queue, so a flush runs only when the test drains it. Each table case enqueues a
 * batch and expects exactly one pending main task. It then runs the queue and compares what the
 * callback received against the expected list. The second test checks that each drained flush lets
 * the next enqueue schedule a fresh one. It also checks that a batch still waiting when the last
 * owner releases the dispatcher is never delivered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App/TilioTrackpadGestureEventDispatcher.hpp"
#include "GestureEventPrinter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"

using namespace tilio;
using Direction = TilioGlobalTrackpadGestureDirection;
using Event = TilioGlobalTrackpadGestureEvent;

namespace {

// Passes the same value for both numeric arguments of Event::changed, so an expected change equals
// an enqueued one only when progress and openness delta both match; the direction defaults to
// pinchIn.
Event changed(double progress, Direction direction = Direction::pinchIn) {
    return Event::changed(direction, progress, progress);
}

}  // namespace

TEST(GestureDispatcher, CoalescesChangesAndKeepsTheOrderOfEverythingElse) {
    struct Case {
        const char* name;
        std::vector<Event> enqueued;
        std::vector<Event> delivered;
    };
    // One began followed by ten changes whose progress runs 0.1, 0.2 … 1.0; the expected output
    // keeps the began and only the last change at 1.0.
    std::vector<Event> burst = {Event::began(Direction::pinchIn)};
    // Dividing by 10.0 keeps the division in floating point, so i = 3 gives 0.3 rather than 0.
    for (int i = 1; i <= 10; ++i) burst.push_back(changed(i / 10.0));
    const std::vector<Case> cases = {
        {"began then ten changes", burst, {Event::began(Direction::pinchIn), changed(1.0)}},
        {"a waiting change goes out before its commit",
         {changed(0.3), Event::committed(Direction::pinchIn)},
         {changed(0.3), Event::committed(Direction::pinchIn)}},
        {"a waiting change goes out before its cancellation",
         {changed(0.3), Event::cancelled(Direction::pinchIn)},
         {changed(0.3), Event::cancelled(Direction::pinchIn)}},
        {"a began drops the waiting change",
         {changed(0.3), Event::began(Direction::spreadOut)},
         {Event::began(Direction::spreadOut)}},
        {"a commit of the other direction drops the waiting change",
         {changed(0.3), Event::committed(Direction::spreadOut)},
         {Event::committed(Direction::spreadOut)}},
        {"a change after a commit waits at the end",
         {Event::began(Direction::pinchIn), Event::committed(Direction::pinchIn), changed(0.2, Direction::spreadOut)},
         {Event::began(Direction::pinchIn), Event::committed(Direction::pinchIn), changed(0.2, Direction::spreadOut)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        std::vector<Event> delivered;
        // The dispatcher is held through a shared_ptr; the second test drops that pointer while a
        // flush is still queued.
        auto dispatcher = std::make_shared<TilioTrackpadGestureEventDispatcher>(
            [&](const Event& event) { delivered.push_back(event); }, scheduler);
        for (const auto& event : c.enqueued) dispatcher->enqueue(event);
        // However many events a case enqueues, only one flush task may be waiting on the main
        // queue.
        EXPECT_EQ(scheduler.pendingMainTasks(), 1u) << "one flush at a time";
        // Runs the flush and anything it schedules before the delivered list is compared.
        scheduler.runUntilIdle();
        EXPECT_EQ(delivered, c.delivered);
    }
}

// The first two enqueues each follow a completed flush, so each must schedule its own flush; the
// third is left pending when the dispatcher goes away.
TEST(GestureDispatcher, SchedulesANewFlushAfterEachFlushAndNothingOnceGone) {
    ManualScheduler scheduler;
    std::vector<Event> delivered;
    auto dispatcher = std::make_shared<TilioTrackpadGestureEventDispatcher>(
        [&](const Event& event) { delivered.push_back(event); }, scheduler);
    dispatcher->enqueue(Event::began(Direction::pinchIn));
    scheduler.runUntilIdle();
    // Had the first flush not allowed a new one to be scheduled, changed(0.5) would sit in the
    // queue and never reach delivered.
    dispatcher->enqueue(changed(0.5));
    scheduler.runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<Event>{Event::began(Direction::pinchIn), changed(0.5)}));

    dispatcher->enqueue(Event::committed(Direction::pinchIn));
    // The committed event is still waiting when the only owner lets go, so running the queue
    // afterwards must add nothing and delivered stays at two events.
    dispatcher.reset();
    scheduler.runUntilIdle();
    EXPECT_EQ(delivered.size(), 2u);
}
