/*
 * Tests four parts of the Qt platform layer with fake inputs. A local event monitor sees each
 * press once before the widgets do and can swallow it, and a coalesced update merges requests into
 * one run per scheduler turn. An app drag offers a file URL and ends once, either by the drag's
 * own report or by a watchdog that polls the button state through the injected environment. Last,
 * the edges the docks reserve shrink the available screen area.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include "Platform/Qt/QtAppSystemDrag.hpp"
#include "Platform/Qt/QtLocalEventMonitor.hpp"
#include "Platform/Scheduling/CoalescedUpdate.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/X11/X11DesktopQueries.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {
// Counts presses and ignores them, so each press also goes on to the window; the monitor must
// still see it only once.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->ignore();  // goes on to the parent
    }
};
}  // namespace

TEST(QtLocalEventMonitor, SeesEachEventOnceAndCanConsumeIt) {
    QWidget window;
    auto* child = new PressCounter;
    child->setParent(&window);
    child->setGeometry(0, 0, 50, 50);
    window.resize(100, 100);
    window.show();
    int seen = 0;
    bool consume = false;
    {
        // Returning true consumes the event, so it never reaches the widget.
        QtLocalEventMonitor monitor({QEvent::MouseButtonPress}, [&](QWidget*, QEvent*) {
            ++seen;
            return consume;
        });
        QTest::mousePress(child, Qt::LeftButton, {}, {10, 10});
        EXPECT_EQ(seen, 1) << "not again as the press propagates to the window";
        EXPECT_EQ(child->presses, 1);
        consume = true;
        QTest::mousePress(child, Qt::RightButton, {}, {10, 10});
        EXPECT_EQ(seen, 2);
        EXPECT_EQ(child->presses, 1) << "a consumed press never reaches its target";
    }
    QTest::mousePress(child, Qt::LeftButton, {}, {12, 12});
    EXPECT_EQ(seen, 2) << "gone with the monitor";
    EXPECT_EQ(child->presses, 2);
    // The test library remembers held buttons across tests: a later plain move would count as a drag.
    QTest::mouseRelease(child, Qt::LeftButton, {}, {12, 12});
    QTest::mouseRelease(child, Qt::RightButton, {}, {12, 12});
}

TEST(CoalescedUpdate, MergesRequestsIntoTheNextTurnAndNeverReenters) {
    ManualScheduler scheduler;
    int runs = 0;
    bool inside = false;
    CoalescedUpdate* self = nullptr;
    // The callback requests again from inside its own run, and inside shows that request is never
    // run reentrantly. self is set after construction because update cannot refer to itself in its
    // own initializer.
    CoalescedUpdate update(scheduler, [&] {
        EXPECT_FALSE(inside);
        inside = true;
        if (++runs == 1) self->request();  // a callback asking again runs next turn
        inside = false;
    });
    self = &update;
    update.request();
    update.request();
    EXPECT_EQ(runs, 0);
    // Draining runs the two merged requests once, then the run queued from inside the callback:
    // two runs, not three.
    scheduler.drainMainQueue();
    EXPECT_EQ(runs, 2);
}

TEST(QtAppSystemDrag, OffersTheBundleAndEndsOnceByTheDragOrByTheWatchdog) {
    ManualScheduler scheduler;
    bool buttonDown = true;
    QPoint pointer{100, 100};
    QStringList offered;
    std::function<void()> duringDrag;
    QtAppSystemDrag::Environment environment;
    environment.scheduler = &scheduler;
    // These lambdas stand in for real input: the watchdog reads buttonDown and pointer, and run
    // plays the blocking drag and deletes the mime data it is given.
    environment.isLeftButtonDown = [&] { return std::optional<bool>(buttonDown); };
    environment.pointerPosition = [&] { return pointer; };
    environment.run = [&](QWidget*, QMimeData* data, const QPixmap&, QPoint) {
        for (const auto& url : data->urls()) offered << url.toString();
        delete data;
        if (duringDrag) duringDrag();
    };
    QtAppSystemDrag drag(environment);

    std::vector<QPoint> moves, ends;
    // The button goes up without the drag telling: the watchdog ends it within a frame.
    duringDrag = [&] {
        // Advancing one frame at a time mid-drag: the pointer moved in the second frame is
        // reported as a move, and the release in the third ends the drag at that position.
        scheduler.advance(1.0 / 60);
        pointer = {40, 900};
        scheduler.advance(1.0 / 60);
        buttonDown = false;
        scheduler.advance(1.0 / 60);
        EXPECT_FALSE(drag.isRunning());
    };
    drag.run(nullptr, "/Applications/Notes.app", {}, {}, [&](QPoint p) { moves.push_back(p); },
             [&](QPoint p) { ends.push_back(p); });
    EXPECT_EQ(offered, QStringList{"file:///Applications/Notes.app"});
    // One move and one end are reported, both at the last pointer position, and no watchdog timer
    // is left.
    EXPECT_EQ(moves, std::vector<QPoint>{QPoint(40, 900)});
    EXPECT_EQ(ends, std::vector<QPoint>{QPoint(40, 900)});
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    // The drag reports its own end first: the watchdog stops and reports nothing more.
    ends.clear();
    buttonDown = true;
    duringDrag = nullptr;
    // Here run returns at once, as a drag that ended itself; a later button release must not
    // report a second end.
    drag.run(nullptr, "/Applications/Notes.app", {}, {}, {}, [&](QPoint p) { ends.push_back(p); });
    buttonDown = false;
    scheduler.advance(0.1);
    EXPECT_EQ(ends.size(), 1u);
}

TEST(X11DesktopQueries, TheAreaTheDocksLeave) {
    const Rect screen{0, 0, 1920, 1080};
    EXPECT_EQ(X11DesktopQueries::availableArea(screen, {}), screen);
    // Entries reserve left, right, top and bottom widths; different edges add up, so 64 on the
    // left and 27 on top leave 1856 by 1053 starting at 64,27.
    EXPECT_EQ(X11DesktopQueries::availableArea(screen, {{0, 0, 27, 0}, {64, 0, 0, 0}}), (Rect{64, 27, 1856, 1053}));
    // On the same edge the largest reservation wins: 48 and 40 at the bottom leave 1080 − 48 =
    // 1032.
    EXPECT_EQ(X11DesktopQueries::availableArea(screen, {{0, 0, 0, 48}, {0, 0, 0, 40}}), (Rect{0, 0, 1920, 1032}));
}
