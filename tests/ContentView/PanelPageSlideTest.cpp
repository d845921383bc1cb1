// Every page change the grid makes slides from where the pages are drawn, 0.34 s ease-out, through
// the composed launch panel, so the configuration pass that follows the page binding's change runs as
// in the program; a pass that changes where the pages go ends the slide on the new place at once.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <functional>
#include <optional>

#include "FingersOnPanel.hpp"
#include "Support/TilioNotificationName.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct SlidingPanel : FingersOnPanel {
    explicit SlidingPanel(Reports kind = Reports::phases) : FingersOnPanel(kind) {}

    double now() const { return scheduler.now(); }
    double pageX(int page) const { return -page * geometry().pageWidth; }
    // Virtual time on in steps of a millisecond until `happened`: the moment it did.
    void stepUntil(const std::function<bool()>& happened) {
        const double give = now() + 2;
        while (!happened() && now() < give) scheduler.advance(0.001);
        ASSERT_TRUE(happened());
    }
    void advanceTo(double time) {
        if (time > now()) scheduler.advance(time - now());
        scheduler.runUntilIdle();
    }
    // The pointer pressed between two tiles of the second row and moved `dx` sideways, held.
    void pageDragHeld(double dx) {
        const auto& g = geometry();
        at = {(g.tileX(10) + g.tileX(11)) / 2, g.tileY(10)};
        ASSERT_FALSE(grid().itemAt(at));
        press(at);
        pointerTo(at, {at.x + dx, at.y});
        ASSERT_TRUE(grid().isPageDragging());
    }
    void letGo() {
        release(at);
        scheduler.runUntilIdle();
    }
    // A tile of the first page carried to the right edge, where it turns the page after a dwell.
    void carryToTheRightEdge() {
        lift(2);
        if (::testing::Test::HasFatalFailure()) return;
        pointerTo(at, {geometry().pageWidth - 20, at.y});
    }
    // A member of a folder of two carried out of the open folder into the grid, then to the right edge.
    void handOutToTheRightEdge() {
        const Uuid folder = openAFolderOfTwo();
        const QPoint from = memberOnScreen(store->children(folder)[0].id);
        const QPoint out(from.x(), inWindow(layer(), layer().tileRect(30).center()).y());
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(window(), from + (out - from) * i / 10);
            scheduler.runUntilIdle();
        }
        scheduler.advance(0.5);
        scheduler.runUntilIdle();
        ASSERT_TRUE(grid().isTileDragging()) << "the grid carries the member";
        ASSERT_EQ(grid().currentPage(), 0);
        const QPoint edge = onScreen({geometry().pageWidth - 20, geometry().tileY(30)});
        for (int i = 1; i <= 10; ++i) QTest::mouseMove(window(), out + (edge - out) * i / 10);
        scheduler.runUntilIdle();
    }
    bool turnedTo(int page) const { return grid().currentPage() == page; }

    std::optional<Uuid> hiddenID;
    // One application of the first page hidden, to be shown again.
    void hideOneOfTheFirstPage() {
        hiddenID = layer().pages()[0][3].id;
        store->hideItem(layer().pages()[0][3]);
        scheduler.runUntilIdle();
    }
};

struct PageChange {
    const char* what;
    Reports reports;
    std::function<void(SlidingPanel&)> before;  // the pages are drawn where it leaves them
    std::function<void(SlidingPanel&)> change;  // returns at the moment of the change
    int page;                                   // the page it goes to
    const char* screenshot = nullptr;           // taken 0.2 s into the slide
};

}  // namespace

TEST(PanelPageSlide, EveryPageChangeOfTheGridSlidesFromWherePagesAreDrawnOntoThePage) {
    const auto nothing = [](SlidingPanel&) {};
    const PageChange cases[] = {
        {"a wheel notch", Reports::phases, nothing, [](SlidingPanel& f) { f.notch(); }, 1,
         "panel-page-slide-wheel-at-0.2s"},
        {"a page drag let go 200 points to the left", Reports::phases,
         [](SlidingPanel& f) { f.pageDragHeld(-200); }, [](SlidingPanel& f) { f.letGo(); }, 1},
        {"a page drag let go 40 points to the left, short of a turn", Reports::phases,
         [](SlidingPanel& f) { f.pageDragHeld(-40); }, [](SlidingPanel& f) { f.letGo(); }, 0},
        {"a swipe's end the touchpad reports", Reports::phases, [](SlidingPanel& f) { f.fingers(-200); },
         [](SlidingPanel& f) { f.liftFingers(); }, 1},
        {"a swipe's end made up after a quiet spell", Reports::noPhases, [](SlidingPanel& f) { f.fingers(-200); },
         [](SlidingPanel& f) {
             f.liftFingers();
             f.stepUntil([&f] { return f.turnedTo(1); });
         },
         1},
        {"an edge turn with a tile carried", Reports::phases,
         [](SlidingPanel& f) { f.carryToTheRightEdge(); },
         [](SlidingPanel& f) { f.stepUntil([&f] { return f.turnedTo(1); }); }, 1},
        {"an edge turn with a member carried out of its folder", Reports::phases,
         [](SlidingPanel& f) { f.handOutToTheRightEdge(); },
         [](SlidingPanel& f) { f.stepUntil([&f] { return f.turnedTo(1); }); }, 1},
        {"Escape with the carried tile over the next page", Reports::phases,
         [](SlidingPanel& f) {
             f.carryToTheRightEdge();
             f.stepUntil([&f] { return f.turnedTo(1); });
             f.advanceTo(f.now() + 1);
             ASSERT_TRUE(f.grid().isTileDragging());
         },
         [](SlidingPanel& f) { f.key(Qt::Key_Escape); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlidingPanel f(c.reports);
        ASSERT_EQ(f.layer().pageCount(), 2);
        c.before(f);
        if (::testing::Test::HasFatalFailure()) return;
        const double from = f.containerX(), to = f.pageX(c.page);
        ASSERT_NE(from, to) << "the pages are drawn off the page they go to";
        c.change(f);
        if (::testing::Test::HasFatalFailure()) return;
        const double start = f.now();
        EXPECT_EQ(f.grid().currentPage(), c.page);
        EXPECT_EQ(f.layer().pageDots().current(), c.page) << "the dots show the page as the slide starts";
        EXPECT_LT(std::abs(f.containerX() - from), 0.05 * std::abs(to - from)) << "it starts where they are drawn";

        // Strictly between, and nearer the page each time.
        double last = from;
        for (const double after : {0.1, 0.2}) {
            f.advanceTo(start + after);
            const double x = f.containerX();
            EXPECT_GT((x - last) * (to - from), 0) << "moving towards the page at " << after << " s: " << x;
            EXPECT_GT((to - x) * (to - from), 0) << "short of the page at " << after << " s: " << x;
            last = x;
        }
        if (c.screenshot) writeScreenshot(f.panel()->grab(), c.screenshot);
        f.advanceTo(start + 0.4);
        EXPECT_EQ(f.containerX(), to) << "resting on the page";
        EXPECT_EQ(f.layer().pageDots().current(), c.page);
    }
}

// A slide on its way to the next page when something else changes: the pages go on to where the
// current page now lies, straight there when that moved, and never past it.
TEST(PanelPageSlide, ASlideWhoseTargetChangesEndsOnTheNewTarget) {
    struct Case {
        const char* what;
        std::function<void(SlidingPanel&)> change;
        int page;        // where the pages go then
        bool slidesOn;   // the target stayed: the slide goes on
        bool resized;
    };
    const Case cases[] = {
        {"an application shown again on the page before", [](SlidingPanel& f) {
             ASSERT_TRUE(f.store->unhideItem(*f.hiddenID));
             f.scheduler.runUntilIdle();
         },
         1, true, false},
        {"the second page gone from the layout file, as an import leaves it", [](SlidingPanel& f) {
             f.storage->pages.pop_back();
             f.center.post(TilioNotificationName::pagesDidChangeExternally);
             f.scheduler.runUntilIdle();
             ASSERT_EQ(f.layer().pageCount(), 1);
         },
         0, false, false},
        {"the panel's content narrowed", [](SlidingPanel& f) {
             f.panel()->setContentViewFrame({0, 0, f.panel()->width() - 300.0, double(f.panel()->height())});
             f.scheduler.runUntilIdle();
         },
         1, false, true},
        // The page lies where it did: the slide was begun in the old geometry all the same.
        {"the panel's content made lower", [](SlidingPanel& f) {
             f.panel()->setContentViewFrame({0, 0, double(f.panel()->width()), f.panel()->height() - 100.0});
             f.scheduler.runUntilIdle();
         },
         1, false, true},
        {"a page key back with a change of the pages", [](SlidingPanel& f) {
             f.store->renameItem(f.layer().pages()[0][4].id, "Renamed");
             QTest::keyClick(&f.field(), Qt::Key_Left, Qt::ControlModifier);
             f.scheduler.runUntilIdle();
         },
         0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlidingPanel f;
        f.hideOneOfTheFirstPage();
        ASSERT_EQ(f.layer().pageCount(), 2);
        const PagedGridGeometry geometry = f.geometry();
        const double width = geometry.pageWidth;

        f.notch();
        const double start = f.now();
        f.advanceTo(start + 0.1);
        const double before = f.containerX();
        ASSERT_LT(before, 0);
        ASSERT_GT(before, -width) << "on the way to the next page";
        c.change(f);
        if (::testing::Test::HasFatalFailure()) return;
        if (c.resized) {
            EXPECT_FALSE(f.geometry() == geometry) << "the grid was given the new size";
        }
        const double to = f.pageX(c.page);
        EXPECT_EQ(f.grid().currentPage(), c.page);
        EXPECT_EQ(f.layer().pageDots().current(), c.page);
        if (c.slidesOn) {
            EXPECT_EQ(f.containerX(), before) << "it goes on from where it is drawn";
        } else {
            EXPECT_EQ(f.containerX(), to) << "straight onto the new target";
        }
        for (double t = 0.12; t <= 0.6; t += 0.02) {
            f.advanceTo(start + t);
            const double x = f.containerX();
            if (c.slidesOn) {
                EXPECT_GE(x, to) << "not past the page at " << t << " s";
                if (t < 0.3) {
                    EXPECT_GT(x, to) << "still on its way at " << t << " s";
                }
            } else {
                EXPECT_EQ(x, to) << "still on the page at " << t << " s";
            }
        }
        EXPECT_EQ(f.containerX(), to) << "resting on the page";
        if (c.slidesOn) {
            EXPECT_EQ(layoutPlace(f.layer(), *f.hiddenID), (TilePlace{0, 3})) << "shown again";
        }
    }
}
