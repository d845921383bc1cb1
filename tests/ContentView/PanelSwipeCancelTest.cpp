// A page swipe held when the composed launch panel goes, through the pointer's
// and the keys' real paths: the swipe ends with the panel, the grid rests on
// the page shown before it, the page dots agree, a release while hidden does
// nothing, and the next summon draws whole pages whose tiles open where drawn.
#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "App/TilioGlobalTrackpadGestureDirection.hpp"
#include "DraggingPanel.hpp"
#include "Platform/Files/Url.hpp"
#include "Views/ContentView/PageDots.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct SwipingPanel : DraggingPanel {
    QImage before;
    Point at;

    SwipingPanel() { before = panel()->grab().toImage(); }

    // Pressed on the gap between two tiles of the second row, then 600 points to the left, held.
    void swipeAndHold() {
        const auto& g = grid().geometry();
        at = {(g.tileX(11) + g.tileX(12)) / 2, g.tileY(11)};
        ASSERT_FALSE(grid().itemAt(at)) << "the press lies between tiles";
        press(at);
        pointerTo(at, {at.x - 600, at.y});
        ASSERT_TRUE(grid().isPageDragging());
        ASSERT_NEAR(grid().containerLayer().presentation().position.x, -600, 1) << "the pages follow the pointer";
    }
    // Two fingers 600 points to the left, their end not come yet: with the phases a device reports
    // (ScrollUpdate), or with none (NoScrollPhase, as X11 touchpads scroll).
    void trackpadSwipeAndHold(Qt::ScrollPhase phase) {
        for (int i = 0; i < 30; ++i) scroll(-20, i == 0 && phase == Qt::ScrollUpdate ? Qt::ScrollBegin : phase);
        ASSERT_NEAR(grid().containerLayer().presentation().position.x, -600, 1) << "the pages follow the fingers";
    }
    void scroll(double dx, Qt::ScrollPhase phase) {
        const auto& g = grid().geometry();
        const QPointF where(g.tileX(11), g.tileY(11));
        QWheelEvent wheel(where, grid().mapToGlobal(where), QPointF(dx, 0).toPoint(), QPoint(int(dx) * 8, 0),
                          Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(&grid(), &wheel);
    }
    // The slots of the first page whose tile is drawn otherwise than before the swipe.
    std::vector<int> slotsDrawnOtherwise(const QImage& now) const {
        std::vector<int> differing;
        const int shown = static_cast<int>(layer().pages()[0].size());
        for (int slot = 0; slot < shown; ++slot) {
            const QRect square = layer().tileRect(slot).toAlignedRect().translated(layer().mapTo(panel(), QPoint()));
            const QImage a = before.copy(square), b = now.copy(square);
            long long sum = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                           std::abs(qBlue(p) - qBlue(q));
                }
            if (sum > 2LL * a.width() * a.height()) differing.push_back(slot);
        }
        return differing;
    }
};

}  // namespace

enum class Swipe { pointer, trackpad, phaselessTrackpad };

TEST(PanelSwipeCancel, ASwipeHeldWhenThePanelHidesEndsAndTheNextSummonShowsWholePages) {
    using Direction = TilioGlobalTrackpadGestureDirection;
    const auto f4 = [](SwipingPanel& f) { f.controller->show(); };  // what the key's activation calls
    const auto escape = [](SwipingPanel& f) { f.key(Qt::Key_Escape); };
    const auto pinch = [](SwipingPanel& f) {  // spread over the shown panel: it animates out
        f.controller->beginInteractiveTrackpadGesture(Direction::spreadOut);
        f.controller->applyInteractiveGestureOpenness(0.3);
        f.controller->finishInteractiveTrackpadGesture(Direction::spreadOut);
    };
    const auto underIt = [](SwipingPanel& f) { f.panel()->hide(); };  // as a window manager may
    struct Case {
        const char* how;
        Swipe swipe;
        std::function<void(SwipingPanel&)> hide;
        bool endReachesThePanel;  // the button's release, or the fingers' end, is delivered to the hidden panel
    } const cases[] = {
        {"dragged, F4, released elsewhere", Swipe::pointer, f4, false},
        {"dragged, F4, released on the hidden panel", Swipe::pointer, f4, true},
        {"dragged, Escape, released elsewhere", Swipe::pointer, escape, false},
        {"dragged, Escape, released on the hidden panel", Swipe::pointer, escape, true},
        {"dragged, pinched away, released on the hidden panel", Swipe::pointer, pinch, true},
        {"dragged, hidden under it, released elsewhere", Swipe::pointer, underIt, false},
        {"swiped, F4, the fingers lifted elsewhere", Swipe::trackpad, f4, false},
        {"swiped, pinched away, the fingers lifted on the hidden panel", Swipe::trackpad, pinch, true},
        {"swiped without phases, Escape", Swipe::phaselessTrackpad, escape, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SwipingPanel f;
        const LaunchItem third = f.layer().pages()[0][2];
        if (c.swipe == Swipe::pointer) f.swipeAndHold();
        else f.trackpadSwipeAndHold(c.swipe == Swipe::trackpad ? Qt::ScrollUpdate : Qt::NoScrollPhase);
        if (::testing::Test::HasFatalFailure()) return;

        c.hide(f);
        f.scheduler.advance(1.0);
        f.scheduler.runUntilIdle();
        ASSERT_FALSE(f.panel()->isVisible());
        EXPECT_FALSE(f.grid().isPageDragging()) << "the swipe ended with the panel";
        if (c.endReachesThePanel) {
            if (c.swipe == Swipe::pointer) f.release(f.at);
            else f.scroll(0, Qt::ScrollEnd);
        }
        f.scheduler.advance(4.0);  // parked
        f.scheduler.runUntilIdle();
        EXPECT_EQ(f.grid().currentPage(), 0) << "a release while hidden turns no page";

        f.summon();
        EXPECT_EQ(f.grid().currentPage(), 0) << "on the page shown before the swipe";
        EXPECT_EQ(f.layer().currentPage(), 0);
        EXPECT_EQ(f.layer().pageDots().current(), 0) << "the dots agree";
        EXPECT_NEAR(f.grid().containerLayer().presentation().position.x, 0, 0.5) << "resting on a whole page";
        const QImage shown = f.panel()->grab().toImage();
        std::string name = std::string("panel-swipe-summoned-after-") + c.how;
        name.erase(std::remove(name.begin(), name.end(), ','), name.end());
        std::replace(name.begin(), name.end(), ' ', '-');
        writeScreenshot(shown, name);
        EXPECT_EQ(f.slotsDrawnOtherwise(shown), std::vector<int>{}) << "every tile drawn as before the swipe";

        const auto& g = f.grid().geometry();
        f.click(f.onScreen({g.tileX(2), g.tileY(2) - 10}));
        ASSERT_EQ(f.launcher->opened.size(), 1u) << "a click on the third tile drawn opens it";
        EXPECT_EQ(f.launcher->opened[0], *Url::filePath(third.url));
    }
}
