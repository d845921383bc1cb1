/*
 * Checks observer filtering by name and sender, and removal of an observer when its token is
 * destroyed or reset. It also checks deferred delivery through a scheduler and one observer
 * removing another while a post is being delivered.
 */
#include <gtest/gtest.h>

#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"

using namespace tilio;

TEST(NotificationCenter, FiltersByNameAndObjectAndStopsWhenTheTokenGoes) {
    NotificationCenter center;
    int sender = 0, other = 0;
    int any = 0, filtered = 0;
    auto anyToken = center.addObserver("A", nullptr, [&](const Notification&) { ++any; });
    {
        auto filteredToken = center.addObserver("A", &sender, [&](const Notification&) { ++filtered; });
        center.post("A", &sender);
        center.post("A", &other);
        center.post("B", &sender);
    }
    center.post("A", &sender);
    // The unfiltered observer sees both A posts inside the block and the one after it, but not B;
    // the filtered one sees only A from sender, since its token is gone by the last post.
    EXPECT_EQ(any, 3);
    EXPECT_EQ(filtered, 1);
}

TEST(NotificationCenter, MainQueueDeliveryWaitsForTheQueueAndSkipsRemovedObservers) {
    NotificationCenter center;
    ManualScheduler scheduler;
    int delivered = 0;
    auto token = center.addObserver("A", nullptr, [&](const Notification&) { ++delivered; },
                                    NotificationCenter::Delivery::mainQueue, &scheduler);
    center.post("A");
    EXPECT_EQ(delivered, 0);
    scheduler.runUntilIdle();
    EXPECT_EQ(delivered, 1);
    center.post("A");
    // Resetting the token after the post but before the queue runs must drop the delivery already
    // queued.
    token.reset();
    scheduler.runUntilIdle();
    EXPECT_EQ(delivered, 1);
}

TEST(NotificationCenter, AnObserverMayRemoveAnotherDuringDelivery) {
    NotificationCenter center;
    ObserverToken second;
    int secondCalls = 0;
    auto first = center.addObserver("A", nullptr, [&](const Notification&) { second.reset(); });
    second = center.addObserver("A", nullptr, [&](const Notification&) { ++secondCalls; });
    center.post("A");
    EXPECT_EQ(secondCalls, 0);
}
