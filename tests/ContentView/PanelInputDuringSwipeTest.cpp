// Clicks, wheel notches, keys and page drags that come while two fingers move
// the pages of the composed launch panel, through the window's real paths: a
// press takes the tile drawn under it, and the grid comes to rest on a whole
// page, the page dots agreeing, whether the touchpad reports phases or none.
#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "FingersOnPanel.hpp"
#include "Platform/Files/Url.hpp"
#include "Views/ContentView/PageDots.hpp"

using namespace tilio;
using namespace tilio::testing;

// The press is taken where the pages are drawn, whatever moves them; a press during a swipe ends it as
// lifting the fingers would, so a touchpad without phases, whose end comes only after a quiet spell,
// lands where one with phases does.
TEST(PanelInputDuringSwipe, AClickOpensTheTileDrawnUnderIt) {
    struct Case {
        const char* when;
        Reports reports;
        std::function<void(FingersOnPanel&)> moving;
        int page;  // of the tile clicked
    } const cases[] = {
        {"fingers holding the pages two tile-widths to the left, a tile of the page held", Reports::phases,
         [](FingersOnPanel& f) { f.fingers(-f.twoTileWidths()); }, 0},
        {"fingers holding the pages, a tile of the next page drawn at the right", Reports::phases,
         [](FingersOnPanel& f) { f.fingers(-f.twoTileWidths()); }, 1},
        {"fingers without phases holding the pages", Reports::noPhases,
         [](FingersOnPanel& f) { f.fingers(-f.twoTileWidths()); }, 0},
        {"fingers without phases lifted, their end not made up yet", Reports::noPhases,
         [](FingersOnPanel& f) {
             f.fingers(-f.twoTileWidths());
             f.liftFingers();
             f.scheduler.advance(0.05);
         },
         0},
        {"the pages sliding after a page key", Reports::phases,
         [](FingersOnPanel& f) {
             f.key(Qt::Key_Right, Qt::ControlModifier);
             f.scheduler.advance(0.1);
         },
         1},
        {"the pages sliding after a wheel notch", Reports::phases,
         [](FingersOnPanel& f) {
             f.notch();
             f.scheduler.advance(0.1);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        FingersOnPanel f(c.reports);
        ASSERT_EQ(f.layer().pageCount(), 2);
        c.moving(f);
        if (::testing::Test::HasFatalFailure()) return;
        const double x = f.containerX();
        ASSERT_GT(std::abs(x - std::lround(x / f.geometry().pageWidth) * f.geometry().pageWidth), 20)
            << "the pages are not where they rest";
        const auto slot = f.slotDrawnInside(c.page);
        ASSERT_TRUE(slot) << "a tile of the page drawn inside the grid";
        f.expectAClickOpensWhatIsDrawn(c.page, *slot, [&f] {
            EXPECT_FALSE(f.grid().carry().swiping) << "the press ended the swipe";
            f.expectOnPage(1);  // as lifting the fingers there would
        });
        if (::testing::Test::HasFatalFailure()) return;

        // The panel went with the launch; the next summon shows whole pages whose tiles open where drawn.
        f.scheduler.advance(4.0);
        f.scheduler.runUntilIdle();
        f.summon();
        f.expectRestingOn(0);
        f.expectAClickOpensWhatIsDrawn(0, 2);
    }
}

// What comes during a swipe turns no page the fingers hold: a notch or a page key waits, a press ends the
// swipe as lifting the fingers would, and the rest of the fingers' gesture moves nothing.
TEST(PanelInputDuringSwipe, TheGridRestsOnAWholePageWhateverComesDuringASwipe) {
    const auto notch = [](FingersOnPanel& f) { f.notch(); };
    const auto pageKey = [](FingersOnPanel& f) { f.key(Qt::Key_Right, Qt::ControlModifier); };
    const auto pageDragBack = [](FingersOnPanel& f) {
        // Between two tiles of the second row where they are drawn, 200 points back to the right.
        const auto& g = f.geometry();
        Point at{f.containerX() + (g.tileX(10) + g.tileX(11)) / 2, g.tileY(10)};
        ASSERT_GT(at.x, 0);
        ASSERT_LT(at.x, g.pageWidth);
        f.press(at);
        f.pointerTo(at, {at.x + 200, at.y});
        f.release(at);
        f.scheduler.runUntilIdle();
    };
    struct Case {
        const char* what;
        Reports reports;
        std::function<void(FingersOnPanel&)> during;
        bool waits;  // for the swipe's end; else it ends the swipe
        int restsOn;
        const char* screenshot;
    } const cases[] = {
        {"a wheel notch", Reports::phases, notch, true, 1, "panel-swipe-wheel-notch-rest"},
        {"a wheel notch, no phases", Reports::noPhases, notch, true, 1, "panel-swipe-wheel-notch-rest-no-phases"},
        {"the page key", Reports::phases, pageKey, true, 1, nullptr},
        {"the page key, no phases", Reports::noPhases, pageKey, true, 1, nullptr},
        {"a page drag of the pointer back to the right", Reports::phases, pageDragBack, false, 0, nullptr},
        {"a page drag of the pointer back to the right, no phases", Reports::noPhases, pageDragBack, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FingersOnPanel f(c.reports);
        ASSERT_EQ(f.layer().pageCount(), 2);
        f.fingers(-300);
        ASSERT_NEAR(f.containerX(), -300, 1) << "the pages follow the fingers";
        c.during(f);
        if (::testing::Test::HasFatalFailure()) return;
        if (c.waits) {
            EXPECT_EQ(f.grid().currentPage(), 0) << "no page turned under the fingers";
            EXPECT_NEAR(f.containerX(), -300, 1) << "the pages stay under the fingers";
        }
        f.fingers(-200);
        f.liftFingers();
        f.scheduler.advance(4.5);
        f.scheduler.runUntilIdle();
        f.expectRestingOn(c.restsOn);
        if (c.screenshot) writeScreenshot(f.panel()->grab(), c.screenshot);
        f.expectAClickOpensWhatIsDrawn(c.restsOn, 2);
    }
}
