#pragma once

// The composed launch panel with two fingers on its touchpad, which reports a
// swipe with phases or without, a mouse wheel, and a tile carried; where the
// pages are drawn and what a click there opens.
#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "CarryingPanel.hpp"
#include "Platform/Files/Url.hpp"
#include "Views/ContentView/PageDots.hpp"

namespace tilio::testing {

// How a touchpad reports a swipe: with phases (a beginning, updates, an end with no travel), or with
// none, as X11 touchpads scroll, where the end is made up after a quiet spell.
enum class Reports { phases, noPhases };

struct FingersOnPanel : CarryingPanel {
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
    void liftFingers() {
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

}  // namespace tilio::testing
