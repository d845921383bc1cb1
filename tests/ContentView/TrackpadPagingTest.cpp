/*
 * Drives TrackpadPageGesture with scroll events and the current container x. It checks when a
 * horizontal swipe starts moving the pages, how it follows and finishes, which events are passed
 * on, and how lift and interrupt end it. It also checks that ScrollPhaseSynthesizer makes up began
 * and ended phases from timing on a manual clock. Finally it checks where AppTileHitShape and
 * tileContentContains count a point as on the tile.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Input/ScrollPhaseSynthesizer.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Views/ContentView/Core/AppTileHitShape.hpp"
#include "Views/ContentView/Core/TrackpadPageGesture.hpp"

using namespace tilio;
using Step = TrackpadPageGesture::Step;

namespace {
// Builds the expected Step; by default the event is not used, nothing moves, and nothing finishes
// or settles back.
Step step(bool used, std::optional<double> x = std::nullopt, std::optional<double> finish = std::nullopt,
          bool settleBack = false) {
    Step s;
    s.used = used;
    s.containerX = x;
    s.finishTranslation = finish;
    s.settleBack = settleBack;
    return s;
}
}  // namespace

TEST(TrackpadPageGesture, ASwipeWaitsForSixPointsThenFollowsAndFinishesWithItsTravel) {
    // 6 is the travel in points before the pages move.
    TrackpadPageGesture gesture(6);
    const double page1 = -1512;
    // -3 and then -2 make 5 points, under the 6 needed.
    EXPECT_EQ(gesture.handle({-3, 0, ScrollPhase::began}, page1), step(true));
    EXPECT_EQ(gesture.handle({-2, 0, ScrollPhase::changed}, page1), step(true)) << "5 points: nothing moves yet";
    EXPECT_FALSE(gesture.isPageDragging());
    // The third event brings the travel to 7, and the whole 7 moves the container, not only the
    // part past 6.
    EXPECT_EQ(gesture.handle({-2, 0, ScrollPhase::changed}, page1), step(true, page1 - 7));
    // The vertical 1 is ignored; -7 and -60 give -67.
    EXPECT_EQ(gesture.handle({-60, 1, ScrollPhase::changed}, page1), step(true, page1 - 67));
    // ended reports the swipe's total travel, -67, as finishTranslation, and ends tracking.
    EXPECT_EQ(gesture.handle({0, 0, ScrollPhase::ended}, page1), step(true, page1 - 67, -67.0));
    EXPECT_FALSE(gesture.isTracking());
}

TEST(TrackpadPageGesture, VerticalStartsMomentumAndCancelsLetGo) {
    TrackpadPageGesture gesture(6);
    // A began that is mostly vertical returns used false and starts no tracking.
    EXPECT_EQ(gesture.handle({1, -8, ScrollPhase::began}, 0), step(false)) << "vertical scrolling is passed on";
    EXPECT_FALSE(gesture.isTracking());

    gesture.handle({-4, 0, ScrollPhase::began}, 0);
    // After -4, the move of (-2, -5) reaches 6 points sideways but goes mostly down, so the
    // gesture gives it up.
    EXPECT_EQ(gesture.handle({-2, -5, ScrollPhase::changed}, 0), step(false)) << "6 points, mostly down";

    // A began of 10 points is past 6 at once, so page dragging starts without waiting.
    gesture.handle({-10, 0, ScrollPhase::began}, 0);
    EXPECT_TRUE(gesture.isPageDragging());
    // Cancelling asks the pages to settle back, with no new position and no finish.
    EXPECT_EQ(gesture.handle({-1, 0, ScrollPhase::cancelled}, 0), step(true, std::nullopt, std::nullopt, true));

    gesture.handle({-10, 0, ScrollPhase::began}, 0);
    // The fourth field marks momentum, which carries no phase.
    EXPECT_EQ(gesture.handle({-30, 0, ScrollPhase::none, true}, 0), step(true, std::nullopt, std::nullopt, true))
        << "horizontal momentum is swallowed and the pages settle";
    EXPECT_EQ(gesture.handle({0, -30, ScrollPhase::none, true}, 0), step(false)) << "vertical momentum goes on";
}

TEST(TrackpadPageGesture, AfterAPressOrAnInterruptionTheRestOfTheGestureMovesNothingUntilItsEnd) {
    TrackpadPageGesture gesture(6);
    gesture.handle({-10, 0, ScrollPhase::began}, 0);
    gesture.handle({-60, 0, ScrollPhase::changed}, 0);
    // lift returns used false, with the travel of -10 and -60 as the finish.
    EXPECT_EQ(gesture.lift(), step(false, std::nullopt, -70.0)) << "a press finishes it with its travel";
    EXPECT_FALSE(gesture.isTracking());
    // After a lift, changed and ended events are swallowed without moving anything.
    EXPECT_EQ(gesture.handle({-40, 0, ScrollPhase::changed}, -800), step(true)) << "the fingers going on move nothing";
    EXPECT_EQ(gesture.handle({0, 0, ScrollPhase::ended}, -800), step(true)) << "nor does their end";
    // A new began of -10 moves at once from the x passed in, from -800 to -810.
    EXPECT_EQ(gesture.handle({-10, 0, ScrollPhase::began}, -800), step(true, -810)) << "the next swipe follows";

    gesture.interrupt();
    // After interrupt, a changed event likewise moves nothing.
    EXPECT_EQ(gesture.handle({-40, 0, ScrollPhase::changed}, -800), step(true));
    EXPECT_EQ(gesture.handle({-10, 0, ScrollPhase::began}, -800), step(true, -810)) << "a new beginning follows at once";
    EXPECT_EQ(gesture.lift(), step(false, std::nullopt, -10.0));
    EXPECT_EQ(gesture.handle({0, 0, ScrollPhase::ended}, -800), step(true));

    // With nothing tracked, lift finishes nothing.
    EXPECT_EQ(gesture.lift(), step(false)) << "nothing tracked: nothing to finish";
    // A changed event with no gesture begun moves at once by its full 10 points, with no
    // threshold.
    EXPECT_EQ(gesture.handle({-10, 0, ScrollPhase::changed}, 0), step(true, -10)) << "and nothing is held back";
}

TEST(ScrollPhaseSynthesizer, BeginsAfterAQuietSpellAndEndsAfter120Milliseconds) {
    // The clock starts at 0, and each phase seen is stored with the time it was sent.
    ManualScheduler scheduler(0);
    std::vector<std::pair<ScrollPhase, double>> seen;
    ScrollPhaseSynthesizer phases(scheduler, [&](const TrackpadScroll& e) { seen.push_back({e.phase, scheduler.now()}); });
    phases.handle({-5, 0});
    scheduler.advance(0.05);
    phases.handle({-5, 0});
    scheduler.advance(0.1);
    // Events at 0, 0.05 and 0.15 s make one gesture: began, then changed twice.
    phases.handle({-5, 0});
    scheduler.advance(0.119);
    EXPECT_EQ(seen.size(), 3u) << "still within 120 ms of the last event";
    scheduler.advance(0.002);
    // At 0.271 s the ended has already been sent, at 0.15 + 0.12 = 0.27, and this event begins a
    // new gesture.
    phases.handle({-5, 0});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].first, ScrollPhase::began);
    EXPECT_EQ(seen[1].first, ScrollPhase::changed);
    EXPECT_EQ(seen[2].first, ScrollPhase::changed);
    EXPECT_EQ(seen[3].first, ScrollPhase::ended);
    EXPECT_NEAR(seen[3].second, 0.15 + 0.12, 1e-9);
    EXPECT_EQ(seen[4].first, ScrollPhase::began) << "a new gesture after the gap";

    seen.clear();
    // An event that carries its own phase is forwarded as it is and schedules no made-up end.
    phases.handle({0, 0, ScrollPhase::ended});
    EXPECT_EQ(seen.size(), 1u) << "a device's own phase passes through";
    scheduler.advance(1);
    EXPECT_EQ(seen.size(), 1u) << "and no end is made up after it";
}

TEST(AppTileHitShape, OnlyTheIconSquareAndTheLabelTextAreTheTile) {
    const Rect frame{0, 0, 167, 131};
    // With a frame of 167 by 131, (167 - 105) / 2 = 31, (131 - 105 - 5 - 16) / 2 = 2.5 and (167 -
    // 60) / 2 = 53.5 give the spans below.
    const AppTileHitShape shape{105, 5, 16, 60};
    // The icon square spans (31, 2.5) to (136, 107.5); the label (53.5, 112.5) to (113.5, 128.5).
    EXPECT_TRUE(shape.contains(frame, {83, 50}));
    // Inside the square's bounds but in its rounded corner.
    EXPECT_FALSE(shape.contains(frame, {31.3, 2.8})) << "the squircle corner is cut off";
    EXPECT_TRUE(shape.contains(frame, {83, 120}));
    EXPECT_FALSE(shape.contains(frame, {20, 120})) << "the label line beyond the text";
    EXPECT_FALSE(shape.contains(frame, {5, 5}));

    // tileContentContains counts the square's own corner, edges included, where contains cuts the
    // corner off.
    EXPECT_TRUE(tileContentContains(frame, 105, 5, 16, 59.3, {31, 2.5}));
    EXPECT_FALSE(tileContentContains(frame, 105, 5, 16, 59.3, {30.9, 50}));
    // With a text width of 59.3 the label still starts at 53.5, and 53.4 lies outside it.
    EXPECT_TRUE(tileContentContains(frame, 105, 5, 16, 59.3, {53.5, 113}));
    EXPECT_FALSE(tileContentContains(frame, 105, 5, 16, 59.3, {53.4, 113}));
    EXPECT_FALSE(tileContentContains(frame, 105, 5, 16, 59.3, {83, 130})) << "below the label line";
    // Moving the frame 200 points right leaves the point outside it.
    EXPECT_FALSE(tileContentContains(frame.offsetBy(200, 0), 105, 5, 16, 59.3, {83, 50})) << "outside the frame";
}
