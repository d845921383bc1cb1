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

#include "DraggingPanel.hpp"
#include "Platform/Files/Url.hpp"
#include "Views/ContentView/PageDots.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// How a touchpad reports a swipe: with phases (a beginning, updates, an end with no travel), or with
// none, as X11 touchpads scroll, where the end is made up after a quiet spell.
enum class Reports { phases, noPhases };

struct FingersOnPanel : DraggingPanel {
    Reports reports;
    bool begun = false;

    explicit FingersOnPanel(Reports kind) : reports(kind) {}

    double containerX() const { return grid().containerLayer().presentation().position.x; }
    const PagedGridGeometry& geometry() const { return grid().geometry(); }

    // A wheel event under the middle of the grid, to the window.
    void sendWheel(QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        const QPoint at = onScreen({geometry().pageWidth / 2, geometry().tileY(17)});
        QWheelEvent wheel(QPointF(at), QPointF(window()->mapToGlobal(at)), pixels, angle,
                          QGuiApplication::mouseButtons(), Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(window(), &wheel);
    }
    // The fingers `travel` points sideways (negative: to the left), ten at a time.
    void fingers(int travel) {
        for (int done = 0; done != travel;) {
            const int step = travel < done ? std::max(travel - done, -10) : std::min(travel - done, 10);
            Qt::ScrollPhase phase = Qt::NoScrollPhase;
            if (reports == Reports::phases) phase = begun ? Qt::ScrollUpdate : Qt::ScrollBegin;
            begun = true;
            sendWheel({step, 0}, {step * 8, 0}, phase);
            done += step;
        }
        scheduler.runUntilIdle();
    }
    // The fingers lift: a touchpad with phases says so with no travel, one without says nothing.
    void lift() {
        if (reports == Reports::phases) sendWheel({}, {}, Qt::ScrollEnd);
        begun = false;
        scheduler.runUntilIdle();
    }
    // One notch of a mouse wheel toward the next page.
    void notch() {
        sendWheel({}, {0, -120}, Qt::NoScrollPhase);
        scheduler.runUntilIdle();
    }
    int twoTileWidths() const { return int(std::lround(2 * geometry().columnWidth())); }

    // Where the icon of `slot` of `page` is drawn now, in the grid's coordinates.
    Point drawn(int page, int slot) const {
        return {containerX() + page * geometry().pageWidth + geometry().tileX(slot), geometry().tileY(slot) - 10};
    }
    // The slot of the second row of `page` whose icon is drawn whole inside the grid now, nearest its middle.
    std::optional<int> slotDrawnInside(int page) const {
        const double half = grid().tileMetrics().iconSize / 2, width = geometry().pageWidth;
        std::optional<int> nearest;
        for (int slot = 7; slot < 14; ++slot) {
            const double x = drawn(page, slot).x;
            if (x - half > 0 && x + half < width &&
                (!nearest || std::abs(x - width / 2) < std::abs(drawn(page, *nearest).x - width / 2)))
                nearest = slot;
        }
        return nearest;
    }
    // A click where the icon of `slot` of `page` is drawn; `whilePressed` runs between press and release.
    void expectAClickOpensWhatIsDrawn(int page, int slot, const std::function<void()>& whilePressed = {}) {
        launcher->opened.clear();
        const LaunchItem item = layer().pages()[page][slot];
        const QPoint at = onScreen(drawn(page, slot));
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        scheduler.runUntilIdle();
        if (whilePressed) whilePressed();
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
        scheduler.runUntilIdle();
        ASSERT_EQ(launcher->opened.size(), 1u) << "a click on a drawn tile opens it";
        EXPECT_EQ(launcher->opened[0], *Url::filePath(item.url)) << "opened instead of " << item.displayName;
    }
    void expectOnPage(int page) {
        EXPECT_EQ(grid().currentPage(), page);
        EXPECT_EQ(layer().currentPage(), page);
        EXPECT_EQ(layer().pageDots().current(), page) << "the dots agree";
    }
    void expectRestingOn(int page) {
        EXPECT_FALSE(layer().isCarryUnderWay()) << "the swipe is over";
        expectOnPage(page);
        EXPECT_NEAR(containerX(), -page * geometry().pageWidth, 0.5) << "resting on a whole page";
    }
};

}  // namespace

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
             f.lift();
             f.scheduler.advance(0.05);
         },
         0},
        {"the pages sliding after a page key", Reports::phases,
         [](FingersOnPanel& f) {
             f.key(Qt::Key_Right, Qt::ControlModifier);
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
        f.lift();
        f.scheduler.advance(4.5);
        f.scheduler.runUntilIdle();
        f.expectRestingOn(c.restsOn);
        if (c.screenshot) writeScreenshot(f.panel()->grab(), c.screenshot);
        f.expectAClickOpensWhatIsDrawn(c.restsOn, 2);
    }
}
