/*
 * Drives FolderOverlayTimeline with a ManualScheduler, so time and the main queue move only when a
 * test says so. Each test then checks what the timeline reports through its callbacks and its
 * progress. Opening names the folder and resets at once, but the panel only expands on the next
 * main-queue turn, after which progress springs from 0 to 1. Closing shrinks the panel and clears
 * the folder only after a delay, and a reopen within that delay cancels the clear.
 * closeImmediately drops everything without waiting.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Views/ContentView/Core/FolderOverlayTimeline.hpp"

using namespace tilio;

namespace {

// The timeline is declared last, so the scheduler and counters its lambdas capture through this
// are already built when it is constructed. The fourth callback is left empty.
struct Harness {
    ManualScheduler scheduler;
    std::optional<Uuid> openFolder;
    int resets = 0, focuses = 0;
    FolderOverlayTimeline timeline{scheduler,
                                   {[this](std::optional<Uuid> id) { openFolder = id; }, [this] { ++resets; },
                                    [this] { ++focuses; }, {}}};
};

}  // namespace

TEST(FolderOverlayTimeline, OpensFromTheIconOnTheNextTurnAndSpringsToTheOpenPanel) {
    Harness h;
    Uuid folder = Uuid::random();
    h.timeline.open(folder);
    EXPECT_EQ(h.openFolder, folder);
    EXPECT_EQ(h.resets, 1);
    EXPECT_FALSE(h.timeline.isExpanded());
    EXPECT_EQ(h.timeline.progress(), 0);  // the first frame is drawn exactly over the icon
    // Draining runs the queued expand step without advancing time, so the panel counts as expanded
    // while progress is still exactly 0.
    h.scheduler.drainMainQueue();
    EXPECT_TRUE(h.timeline.isExpanded());
    EXPECT_EQ(h.timeline.progress(), 0);
    // After 0.1 s the spring is well under way but not settled, so progress lies strictly between
    // 0.1 and 0.9.
    h.scheduler.advance(0.1);
    const double early = h.timeline.progress();
    EXPECT_GT(early, 0.1);
    EXPECT_LT(early, 0.9);
    h.scheduler.advance(0.9);
    EXPECT_NEAR(h.timeline.progress(), 1, 1e-3);
    // Ten more seconds is far past settling: progress is exactly 1 and the animation has stopped.
    h.scheduler.advance(10);
    EXPECT_EQ(h.timeline.progress(), 1);
    EXPECT_FALSE(h.timeline.isAnimating());
}

TEST(FolderOverlayTimeline, CloseClearsTheFolderAfterTheDelayUnlessReopened) {
    struct {
        const char* what;
        bool reopenBeforeDelay;
        bool focus;
        bool expectClosed;
        int expectFocuses;
    } const cases[] = {
        {"Escape closes and focuses the search after the close", false, true, true, 1},
        {"a backdrop tap closes without focusing", false, false, true, 0},
        {"a second folder opened within 0.44 s stays open", true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        Uuid first = Uuid::random(), second = Uuid::random();
        h.timeline.open(first);
        h.scheduler.advance(1);
        // With true as the first argument the close resets again, so resets goes from 1 to 2; the
        // hand-off close in the last test passes false and leaves it at 1.
        h.timeline.close(true, c.focus);
        EXPECT_EQ(h.resets, 2);
        EXPECT_EQ(h.openFolder, first);  // the panel shrinks while the store still names the folder
        h.scheduler.advance(0.2);
        EXPECT_LT(h.timeline.progress(), 0.8);
        if (c.reopenBeforeDelay) {
            h.timeline.open(second);
            // A reopen inside the delay keeps the second folder and also drops the pending focus,
            // which is why this row expects 0 focuses although focus was requested.
            h.scheduler.drainMainQueue();
        }
        // 0.2 + 0.2399 = 0.4399 s after the close the folder is still set; 0.0002 s more crosses
        // 0.44 s, so the clear falls between 0.4399 and 0.4401 s.
        h.scheduler.advance(0.2399);
        EXPECT_TRUE(h.openFolder.has_value());
        h.scheduler.advance(0.0002);
        EXPECT_EQ(!h.openFolder.has_value(), c.expectClosed);
        if (!c.expectClosed) {
            EXPECT_EQ(h.openFolder, second);
        }
        EXPECT_EQ(h.focuses, c.expectFocuses);
    }
}

TEST(FolderOverlayTimeline, AReopenStartsFromTheIconAndASortChangeClosesAtOnce) {
    Harness h;
    h.timeline.open(Uuid::random());
    h.scheduler.advance(1);
    h.timeline.close(false, false);
    EXPECT_EQ(h.resets, 1);  // the hand-off close keeps the drag state
    h.scheduler.advance(0.1);
    EXPECT_GT(h.timeline.progress(), 0.2);
    h.timeline.open(Uuid::random());
    h.scheduler.drainMainQueue();
    // The reopen starts from the icon even though the close had already shrunk progress by more
    // than 0.2.
    EXPECT_NEAR(h.timeline.progress(), 0, 1e-12);  // open starts over from the icon
    // closeImmediately needs no scheduler step: the folder, the progress and the expanded state
    // are all cleared at once.
    h.timeline.closeImmediately();
    EXPECT_FALSE(h.openFolder);
    EXPECT_EQ(h.timeline.progress(), 0);
    EXPECT_FALSE(h.timeline.isExpanded());
}
