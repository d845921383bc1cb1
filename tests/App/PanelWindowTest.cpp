/*
 * Drives a panel made by PanelWindowFixture through its life: summoning, the timed presentation
 * and dismissal animations, parking, release after a launch, and hiding after clicks, key presses
 * or a pinch. Each test builds its own fixture and calls show or hide on the controller. It then
 * moves time forward on the fixture's manual scheduler and flushes Qt events before it checks the
 * panel's geometry, flags, opacity, visibility or grabbed pixels. Order matters: panel() and
 * foreground() are read after show, and after a launch releases the panel they are read again
 * after the next show. Screenshots are written at chosen moments for inspection.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "PanelWindowFixture.hpp"
#include "Models/TilioBackgroundStyle.hpp"
#include "Platform/Files/Url.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Support/TilioNotificationName.hpp"

using namespace tilio;
using namespace tilio::testing;

TEST(PanelWindow, ShowsTheFixtureHomeOverTheScreenAndSettlesItsAnimation) {
    PanelWindowFixture f;
    f.controller->show();
    TilioPanel* panel = f.panel();
    ASSERT_NE(panel, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The panel is expected to reach 20 pixels above the screen's top and to be 20 pixels taller.
    // On a 1920x1080 screen at (0,0) it is the rectangle (0,-20) of size 1920x1100, and the
    // content view fills it from its own origin.
    EXPECT_EQ(panel->geometry(), QRect(screen.x(), screen.y() - 20, screen.width(), screen.height() + 20));
    EXPECT_EQ(panel->contentView()->geometry(), QRect(0, 0, screen.width(), screen.height() + 20));
    EXPECT_EQ(panel->foregroundHostingView()->size(), panel->contentView()->size());
    // The warm-up field is a 1x1 widget at -10000,-10000, far outside the visible area, so it
    // never shows among the tiles.
    EXPECT_EQ(panel->fieldEditorWarmupTextField()->geometry(), QRect(-10000, -10000, 1, 1));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground)) << "its background covers every pixel";
    EXPECT_EQ(panel->level(), 25);
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 0.0) << "the presentation starts transparent";
    EXPECT_NE(panel->focusWidget(), panel->fieldEditorWarmupTextField()) << "the warm-up gives the focus back";
    EXPECT_TRUE(panel->fieldEditorWarmupTextField()->text().isEmpty());
    EXPECT_FALSE(panel->fieldEditorWarmupTextField()->hasFrame()) << "its editor was set up like the panel's fields";

    TilioForegroundLayer* foreground = f.foreground();
    ASSERT_NE(foreground, nullptr);
    EXPECT_EQ(foreground->pageCount(), 2) << "the cached layout shows in the first frame";
    EXPECT_EQ(foreground->pages()[0].size(), 35u);

    // After 0.1 s the presentation is under way and the content goes through a layer. With the 0.9
    // s below it makes a full second, by which time the opacity must have reached 1.
    f.scheduler.advance(0.1);
    EXPECT_TRUE(panel->foregroundHostingView()->isDrawnThroughLayer()) << "scaled while presenting";
    writeScreenshot(panel->grab(), "panel-presenting");
    f.scheduler.advance(0.9);
    // Delivers pending Qt events so updates queued during the animation are applied before the
    // opacity check and the grab.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    QImage shown = panel->grab().toImage();
    writeScreenshot(shown, "panel-shown");
    // Compares the centre of tile 0 with the pixel 5 px from the left edge at mid height, a spot
    // of plain background. Equal colours would mean the tile was not painted.
    const QPointF firstTile = foreground->tileRect(0).center();
    EXPECT_NE(shown.pixelColor(firstTile.toPoint()), shown.pixelColor(QPoint(5, shown.height() / 2)))
        << "the first tile is drawn over the background";
}

namespace {
// Counts the paint events that reach the widgets inside one widget, but for those of a single
// pixel: the panel draws one off screen before it shows, to settle layouts and caches.
struct PaintCounter : QObject {
    // Root of the watched subtree: a paint on this widget or any of its descendants counts.
    QWidget* within;
    int paints = 0;
    // The filter is installed on the application so it sees paint events for every widget. It is
    // removed in the destructor, so a counter scoped to one case stops counting when it leaves
    // scope.
    explicit PaintCounter(QWidget* w) : within(w) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A paint counts only when its target is within or one of its descendants and its
        // rectangle is not exactly 1x1. A full repaint or a 2x2 one counts.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == within || within->isAncestorOf(static_cast<QWidget*>(watched))) &&
            static_cast<QPaintEvent*>(event)->rect().size() != QSize(1, 1))
            ++paints;
        // Returning false passes every event on to its widget, so counting never changes what is
        // drawn.
        return false;
    }
};
}  // namespace

// Summoned again after its dismissal, soon or after a long park, the panel's presentation
// composites the picture kept from the dismissal: nothing of the grid is drawn for it, before the
// map or in its frames, although the image caches were emptied, and its first frame is the same.
// Parked long, the picture keeps only what is drawn, and the rest of its memory is given back.
TEST(PanelWindow, TheFramesOfAPresentationAfterAParkDrawNothingOfTheContent) {
    struct Case {
        const char* name;
        double parked;  // seconds after the hide
        bool compacted;
    };
    // The long case parks one second beyond picturesKeptAfterHide, late enough that the kept
    // picture is expected to be compacted.
    const std::vector<Case> cases = {
        {"summoned soon after", 0.7, false},
        {"summoned after a long park", TilioPanel::picturesKeptAfterHide + 1, true},
    };
    // The first frame of each case, compared with each other after the loop.
    QImage firstFrames[2];
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        PanelWindowFixture f;
        f.controller->show();
        f.scheduler.advance(1);
        QCoreApplication::processEvents();
        f.controller->hide();
        // Four dismissal frames at 0.05 s each, 0.2 s in all.
        for (int frame = 0; frame < 4; ++frame) {
            f.scheduler.advance(0.05);
            (void)f.panel()->grab();  // the frames of the dismissal
        }
        // Taking off the 0.2 s already spent makes the time since hide exactly c.parked, for
        // example 0.7 s in the first case.
        f.scheduler.advance(c.parked - 0.2);
        ASSERT_FALSE(f.panel()->isVisible()) << c.name;
        LayerWidget* hosting = f.panel()->foregroundHostingView();
        EXPECT_TRUE(hosting->hasPicture()) << c.name;
        // Bytes of a full four-byte-per-pixel image in device pixels. A 1000x800 view at ratio 2
        // has 2000x1600 pixels, which is 12,800,000 bytes.
        const QSize pixels = hosting->size() * hosting->devicePixelRatioF();
        const auto wholeBytes = std::size_t(pixels.width()) * std::size_t(pixels.height()) * 4;
        // A compacted picture must hold under half of that. A whole one must hold at least all of
        // it.
        if (c.compacted) EXPECT_LT(hosting->pictureBytes(), wholeBytes / 2) << c.name;
        else EXPECT_GE(hosting->pictureBytes(), wholeBytes) << c.name;

        // The counter starts before show, so any grid paint caused by the summon itself is
        // counted.
        PaintCounter counter(f.foreground());
        f.controller->show();
        EXPECT_EQ(counter.paints, 0) << c.name << ": the content was drawn again before the map";
        for (int frame = 0; frame < 4; ++frame) {
            // The first grab comes with no time advanced, so it is the opening frame of the
            // presentation. The next three follow at 0.05 s steps.
            f.scheduler.advance(frame == 0 ? 0 : 0.05);
            const QImage shown = f.panel()->grab().toImage();
            if (frame == 0) firstFrames[i] = shown;
            if (frame == 0) writeScreenshot(shown, "panel-summoned-first-frame");
        }
        EXPECT_TRUE(hosting->isDrawnThroughLayer()) << c.name << ": still presenting";
        EXPECT_EQ(counter.paints, 0) << c.name << ": the content was drawn again in the frames";
    }
    EXPECT_EQ(firstFrames[1], firstFrames[0]) << "the compacted picture shows what the whole one showed";
}

// Only a glass background lets what is behind the panel show through; a change of style
// while the panel is parked takes effect at its next presentation.
TEST(PanelWindow, TheWindowIsTranslucentOnlyUnderAGlassBackground) {
    PanelWindowFixture f;
    // The style is set in defaults before the first show, so the panel is first built with glass.
    f.defaults.set(backgroundKeys::style, std::string("glass"));
    f.controller->show();
    f.scheduler.advance(1);
    EXPECT_TRUE(f.panel()->testAttribute(Qt::WA_TranslucentBackground)) << "glass";
    f.controller->hide();
    f.scheduler.advance(0.5);
    ASSERT_FALSE(f.panel()->isVisible());
    // The loop changes the style away from glass and back again, each time while the panel is
    // hidden.
    for (const char* style : {"solid", "glass", "wallpaper"}) {
        f.defaults.set(backgroundKeys::style, std::string(style));
        // Gives the defaults change 0.1 s on the scheduler and flushes Qt events, so the new style
        // has been seen before show.
        f.scheduler.advance(0.1);
        QCoreApplication::processEvents();
        f.controller->show();
        f.scheduler.advance(1);
        EXPECT_TRUE(f.panel()->isVisible()) << style;
        EXPECT_EQ(f.panel()->testAttribute(Qt::WA_TranslucentBackground), std::string(style) == "glass") << style;
        const QImage shown = f.panel()->grab().toImage();
        // The pixel 5 px from the left at mid height is background. Under glass its alpha must be
        // below 255, and otherwise it must be fully opaque.
        EXPECT_EQ(qAlpha(shown.pixel(5, shown.height() / 2)) < 255, std::string(style) == "glass") << style;
        f.controller->hide();
        f.scheduler.advance(0.5);
    }
}

TEST(PanelWindow, EscapeGoesToAnEditedFieldOtherwiseBecomesAPanelRequest) {
    PanelWindowFixture f;
    int requests = 0;
    // Adds 1 for a request whose object is the panel and 100 for any other object, so a request
    // from the wrong sender makes the count far off.
    auto token = f.center.addObserver(TilioNotificationName::panelEscapeRequested, nullptr,
                                      [&](const Notification& n) { requests += n.object == f.panel() ? 1 : 100; });
    f.controller->show();
    f.scheduler.advance(1);
    TilioPanel* panel = f.panel();

    // A line edit parented to the foreground layer acts as a field inside the panel.
    auto* field = new QLineEdit(f.foreground());
    field->setText("abc");
    field->show();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(requests, 0) << "the field being edited handles Escape itself";
    // selectAll left abc selected, so typing A replaces it with a.
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "a") << "other keys reach the field";

    // Once read-only, the field no longer counts as being edited, so from here Escape becomes a
    // panel request.
    field->setReadOnly(true);
    QTest::keyRelease(field, Qt::Key_Escape);
    EXPECT_EQ(requests, 0) << "key-up is never intercepted";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(requests, 1);

    // With the panel itself as first responder, Escape pressed on the foreground is the second
    // request.
    panel->makePanelFirstResponder();
    QTest::keyClick(f.foreground(), Qt::Key_Escape);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(f.environment->mainScreen().has_value(), true);
    EXPECT_FALSE(f.controller->hasOutsideClickMonitor()) << "the foreground closed the panel with its animation";
    // 0.21 s gives the closing animation the foreground started time to finish before visibility
    // is checked.
    f.scheduler.advance(0.21);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(f.controller->panel(), panel) << "parked, not released";
}

TEST(PanelWindow, ClickingATileLaunchesAndReleasesThePanelClickingEmptySpaceParksIt) {
    PanelWindowFixture f;
    f.controller->show();
    f.scheduler.advance(1);
    TilioForegroundLayer* foreground = f.foreground();
    // The first tile's item is copied before the click, because the launch releases the panel
    // along with its foreground.
    const LaunchItem first = foreground->pages()[0][0];
    QTest::mouseClick(foreground->grid(), Qt::LeftButton, {}, foreground->tileRect(0).center().toPoint());
    EXPECT_EQ(f.controller->panel(), nullptr) << "an application launch releases the panel";
    ASSERT_EQ(f.launcher->opened.size(), 1u);
    // The launcher must receive the tile's URL turned into a file path.
    EXPECT_EQ(f.launcher->opened[0], Url::filePath(first.url));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the clicked view goes now, safely

    // The next show yields a panel again, so the foreground is read anew; the old pointer belonged
    // to the released panel.
    f.controller->show();
    f.scheduler.advance(1);
    foreground = f.foreground();
    // A point 3 px from the left at mid height is empty space outside the grid; a click there
    // parks the panel instead of releasing it.
    QTest::mouseClick(foreground, Qt::LeftButton, {}, QPoint(3, foreground->height() / 2));
    f.scheduler.advance(0.21);
    ASSERT_NE(f.panel(), nullptr);
    EXPECT_FALSE(f.panel()->isVisible());
}

TEST(PanelWindow, APressInAnotherWindowOfTheProgramHidesThePanel) {
    PanelWindowFixture f;
    f.controller->show();
    f.scheduler.advance(1);
    // A second top-level window of the same program. A press in it must hide the panel within 0.5
    // s.
    QWidget other;
    other.resize(100, 100);
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(10, 10));
    f.scheduler.advance(0.5);
    EXPECT_FALSE(f.panel()->isVisible());
    // The other window stays shown, so the environment still reports a visible window besides the
    // panel.
    EXPECT_TRUE(f.environment->hasVisibleWindowOtherThan(f.panel()));
}

TEST(PanelWindow, ChoosingAnItemOfAMenuOpenedFromThePanelKeepsThePanel) {
    PanelWindowFixture f;
    f.controller->show();
    f.scheduler.advance(1);
    QMenu menu;
    bool chosen = false;
    QObject::connect(menu.addAction("Name"), &QAction::triggered, [&] { chosen = true; });
    // The popup menu is a separate window. A click in it must not hide the panel the way the click
    // in another window did.
    menu.popup(QPoint(200, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Clicks the centre of the first action's rectangle to trigger it.
    const QRect item = menu.actionGeometry(menu.actions().front());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, item.center());
    f.scheduler.advance(0.5);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(f.panel()->isVisible());
}

TEST(PanelWindow, APinchDrivesTheWindowAlphaAndTheContentScale) {
    PanelWindowFixture f;
    // The panel is read only after the gesture begins, and by then it must exist.
    f.controller->beginInteractiveTrackpadGesture(TilioGlobalTrackpadGestureDirection::pinchIn);
    TilioPanel* panel = f.panel();
    ASSERT_NE(panel, nullptr);
    // Openness 0.5 must give a window opacity within 0.01 of 0.5, with the content drawn through a
    // layer while the gesture drives it.
    f.controller->applyInteractiveGestureOpenness(0.5);
    EXPECT_NEAR(panel->windowOpacity(), 0.5, 0.01);
    EXPECT_TRUE(panel->foregroundHostingView()->isDrawnThroughLayer());
    writeScreenshot(panel->grab(), "panel-pinch-half-open");
    // Finishing in the same direction completes the opening. 0.2 s later the panel must be
    // visible, fully opaque and drawn directly again.
    f.controller->finishInteractiveTrackpadGesture(TilioGlobalTrackpadGestureDirection::pinchIn);
    f.scheduler.advance(0.2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
    EXPECT_FALSE(panel->foregroundHostingView()->isDrawnThroughLayer()) << "at rest the content is drawn directly";
}
