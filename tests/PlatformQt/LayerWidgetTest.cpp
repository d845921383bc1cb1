/*
 * Tests LayerWidget, a QWidget whose layer() holds the transform, opacity, animations and blur it
 * is shown with. Each test grabs a window made of a white background child, a hosting LayerWidget
 * and its own children, then probes pixels in the grab. The tests check four behaviours. At rest
 * the widget draws directly, which isDrawnThroughLayer reports. Moved or faded, it composites a
 * kept picture that is drawn anew only when its children or sublayers change. A blur is made
 * through the main Scheduler. Keep-at-rest, prepare and compact control the picture's memory.
 * LayerAnimationDriver::shared() ticks frames while animations run, and tickNow applies one frame
 * at the ManualClock's time.
 */
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <functional>
#include <vector>

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/LayerAnimationDriver.hpp"
#include "Platform/Qt/LayerWidget.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {
// Auto-fill makes the child paint its palette's Window colour, so it shows as a solid rectangle in
// grabs. The parent owns and deletes it.
QWidget* filledChild(QWidget* parent, QRect geometry, QColor color) {
    auto* child = new QWidget(parent);
    child->setGeometry(geometry);
    child->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, color);
    child->setPalette(palette);
    return child;
}
}  // namespace

TEST(LayerWidget, LayerTransformScalesTheWidgetWithItsChildrenAndTheDriverStopsAtRest) {
    ManualClock clock(5.0);
    QWidget window;
    window.resize(100, 100);
    filledChild(&window, {0, 0, 100, 100}, Qt::white);
    auto* hosting = new LayerWidget(&window);
    // The clock is set before any animation is added, so presentation values follow clock.advance
    // rather than real time.
    hosting->layer().setClock(&clock);
    hosting->setGeometry(0, 0, 100, 100);
    EXPECT_EQ(hosting->layer().frame(), (Rect{0, 0, 100, 100})) << "the layer follows the widget";
    // A red square at 40…60 inside the hosting widget, which the layer transform must carry along.
    filledChild(hosting, {40, 40, 20, 20}, Qt::red);

    EXPECT_EQ(window.grab().toImage().pixelColor(35, 50), QColor(Qt::white));
    // With no transform, opacity or animation yet, the widget draws as a plain widget.
    EXPECT_FALSE(hosting->isDrawnThroughLayer());

    // Scale 2 about the centre (50, 50) of the 100 × 100 widget.
    const auto scaled = AffineTransform::scaleAboutCenter(2, {100, 100});
    hosting->layer().addAnimation(LayerAnimation::basic(LayerKey::transform, AffineTransform{}, scaled, 0.4), "scale");
    EXPECT_TRUE(LayerAnimationDriver::shared().isRunning()) << "an added animation starts the frame driver";
    clock.advance(0.2);  // scale 1.5 about the centre: the square covers 35 … 65
    QImage mid = window.grab().toImage();
    tilio::testing::writeScreenshot(mid, "layer-widget-scaled");
    // The square covers 35…65, so x 37 is inside it and x 32 outside: the child widget scaled with
    // its host.
    EXPECT_EQ(mid.pixelColor(37, 50), QColor(Qt::red));
    EXPECT_EQ(mid.pixelColor(32, 50), QColor(Qt::white));

    // The clock is now 0.5 s in, past the 0.4 s end. tickNow lets the driver see the finished
    // animation, remove it, and stop.
    clock.advance(0.3);
    LayerAnimationDriver::shared().tickNow();
    EXPECT_FALSE(LayerAnimationDriver::shared().isRunning()) << "nothing moves, so no frames are drawn";
    EXPECT_TRUE(hosting->layer().animationKeys().empty());
    EXPECT_FALSE(hosting->isDrawnThroughLayer());
    EXPECT_EQ(window.grab().toImage().pixelColor(37, 50), QColor(Qt::white)) << "back to the model's identity";
}

namespace {
// A layer widget that counts how often its content is drawn.
class CountingLayerWidget : public LayerWidget {
public:
    using LayerWidget::LayerWidget;
    int paints = 0;

protected:
    // Counts every paint of the widget itself, including those that make its kept picture, so
    // tests can tell reuse from redraw.
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        LayerWidget::paintEvent(event);
    }
};

// withoutActions keeps setting the frame and colour from adding implicit animations, so the layer
// is fully in place when returned.
std::shared_ptr<Layer> square(Rect frame, Color color) {
    auto layer = Layer::make();
    LayerTransaction::withoutActions([&] {
        layer->setFrame(frame);
        layer->setBackgroundColor(color);
    });
    return layer;
}
}  // namespace

TEST(LayerWidget, AMovedOrFadedWidgetIsCompositedFromItsKeptDrawingUntilItsLayersChange) {
    QWidget window;
    window.resize(100, 100);
    filledChild(&window, {0, 0, 100, 100}, Qt::white);
    auto* widget = new CountingLayerWidget(&window);
    widget->setGeometry(0, 0, 100, 100);
    auto inner = square({40, 40, 20, 20}, Color{1, 0, 0, 1});
    LayerTransaction::withoutActions([&] { widget->layer().addSublayer(inner); });

    LayerTransaction::withoutActions([&] { widget->layer().setOpacity(0.5); });
    QImage faded = window.grab().toImage();
    // Red at half opacity over white comes out as (255, 128, 128).
    EXPECT_EQ(faded.pixelColor(50, 50), QColor(255, 128, 128));
    // The paint count after the faded frame. The steps below compare against it to see whether the
    // widget drew again.
    const int drawn = widget->paints;

    // A transform and an opacity change in one step, neither of which touches a sublayer.
    LayerTransaction::withoutActions([&] {
        widget->layer().setTransform(AffineTransform::scaleAboutCenter(1.5, {100, 100}));
        widget->layer().setOpacity(1);
    });
    QImage scaled = window.grab().toImage();
    EXPECT_EQ(widget->paints, drawn) << "only the placement changed";
    // At scale 1.5 the square covers 35…65, so x 37 is red and x 32 white.
    EXPECT_EQ(scaled.pixelColor(37, 50), QColor(Qt::red));
    EXPECT_EQ(scaled.pixelColor(32, 50), QColor(Qt::white));

    // A sublayer's colour is part of what the kept drawing holds, so this change is expected to
    // draw the widget again.
    LayerTransaction::withoutActions([&] { inner->setBackgroundColor(Color{0, 0, 1, 1}); });
    QImage changed = window.grab().toImage();
    EXPECT_GT(widget->paints, drawn) << "a sublayer changed";
    EXPECT_EQ(changed.pixelColor(37, 50), QColor(Qt::blue));

    // A child widget that draws itself keeps the widget drawn every time.
    filledChild(widget, {0, 0, 10, 10}, Qt::green)->show();
    // The new child paints itself. From now on the test expects every grab to paint the widget
    // again rather than use a kept drawing.
    const int withChild = widget->paints;
    (void)window.grab();
    EXPECT_GT(widget->paints, withChild);
}

TEST(LayerWidget, ABlurIsShownOnceMadeAndBetweenItsStepsIsCrossFaded) {
    ManualScheduler scheduler;
    // setMain routes the widget's scheduled blur work to this scheduler, which runs it only in
    // runUntilIdle. It is reset after the block, once the window and its widgets are gone.
    Scheduler::setMain(&scheduler);
    {
        QWidget window;
        window.resize(100, 100);
        filledChild(&window, {0, 0, 100, 100}, Qt::white);
        auto* widget = new LayerWidget(&window);
        widget->setGeometry(0, 0, 100, 100);
        LayerTransaction::withoutActions([&] { widget->layer().addSublayer(square({30, 30, 40, 40}, Color{0, 0, 0, 1})); });
        // Reads the red channel at x 28, two points left of the black square's edge at 30. A value
        // of 255 means no blur reaches it.
        auto edge = [&] { return window.grab().toImage().pixelColor(28, 50).red(); };  // just outside the square

        // A radius of one full blurStep needs a blurred picture, and that is made only when the
        // scheduler runs.
        widget->setContentBlurRadius(LayerWidget::blurStep);
        EXPECT_TRUE(widget->isDrawnThroughLayer());
        EXPECT_EQ(edge(), 255) << "sharp until the blurred picture is made";
        // Running the scheduled work makes the blurred picture, after which grabs show it.
        scheduler.runUntilIdle();
        const int full = edge();
        EXPECT_LT(full, 235) << "the black square spreads past its edge";

        // Half a step is shown at once, with no scheduler run, and must lie strictly between sharp
        // and the full step's blur.
        widget->setContentBlurRadius(LayerWidget::blurStep / 2);
        const int half = edge();
        EXPECT_GT(half, full);
        EXPECT_LT(half, 255);

        // Radius 0 needs nothing from the layer, so the widget goes back to direct drawing.
        widget->setContentBlurRadius(0);
        EXPECT_FALSE(widget->isDrawnThroughLayer());
        EXPECT_EQ(edge(), 255);
    }
    Scheduler::setMain(nullptr);
}

namespace {
// A child widget filled with one colour that counts how often it is drawn.
class CountingChild : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    // Paints its own Window palette colour, so palette changes show in grabs and in the paint
    // count.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
    }
};

// A window with a layer widget over white holding a red child square (40 … 60) and an
// inner layer widget with a green sublayer in its top left corner (0 … 10).
struct HostingWindow {
    // The clock of the hosting layer, started at 5 s so tests can measure elapsed time from there.
    ManualClock clock{5.0};
    QWidget window;
    LayerWidget* hosting;
    CountingChild* child;
    // Built before the constructor body runs, so the inner widget can add it as a sublayer there.
    std::shared_ptr<Layer> innerSquare = square({0, 0, 10, 10}, Color{0, 1, 0, 1});

    HostingWindow() {
        window.resize(100, 100);
        filledChild(&window, {0, 0, 100, 100}, Qt::white);
        hosting = new LayerWidget(&window);
        hosting->layer().setClock(&clock);
        hosting->setGeometry(0, 0, 100, 100);
        child = new CountingChild(hosting);
        child->setGeometry(40, 40, 20, 20);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::red);
        child->setPalette(palette);
        // A nested layer widget at 0…20 of the host, holding the green 0…10 square, to test
        // changes inside a child layer widget.
        auto* inner = new LayerWidget(hosting);
        inner->setGeometry(0, 0, 20, 20);
        LayerTransaction::withoutActions([&] { inner->layer().addSublayer(innerSquare); });
        // Shown, so events and paints go through a visible window.
        window.show();
        QCoreApplication::sendPostedEvents();  // the children's first polish
    }
    QImage frame() {
        // Ticks first, so the grab reflects presentation values at the clock's current time.
        LayerAnimationDriver::shared().tickNow();
        return window.grab().toImage();
    }
};
}  // namespace

TEST(LayerWidget, AWidgetScaledWithItsChildrenDrawsThemOnceForTheWholeAnimation) {
    HostingWindow panel;
    const auto start = AffineTransform::scaleAboutCenter(1.1, {100, 100});
    const auto scaled = AffineTransform::scaleAboutCenter(1.5, {100, 100});
    // As a dismissal does: the model already holds the end, the animation runs from the start to it.
    LayerTransaction::withoutActions([&] { panel.hosting->layer().setTransform(scaled); });
    // A 0.4 s animation from scale 1.1 to 1.5, running over a model that already holds 1.5.
    panel.hosting->layer().addAnimation(LayerAnimation::basic(LayerKey::transform, start, scaled, 0.4), "scale");
    (void)panel.frame();
    // The child's paints after the first frame. The test expects no more for the rest of the
    // animation.
    const int drawn = panel.child->paints;
    ASSERT_GE(drawn, 1);
    // Scale s about the centre: the red square covers 50 ± 10·s.
    for (double t : {0.1, 0.2, 0.3, 0.45}) {
        // Advances the clock to t seconds after its start at 5.0, whatever has already passed: at
        // 0.2 with 0.1 gone, it advances 0.1.
        panel.clock.advance(t - (panel.clock.now() - 5.0));
        // The scale is read from the presentation, so the probes follow the interpolated value
        // whatever the timing curve.
        const double s = panel.hosting->layer().presentation().transform.a;
        const QImage frame = panel.frame();
        // With s = 1.3 the left edge is at 37, so pixel 38 must be red and 35 white. The one- and
        // two-pixel margins keep the probes off the edge.
        EXPECT_EQ(frame.pixelColor(int(50 - 10 * s + 1), 50), QColor(Qt::red)) << "at " << t << " s";
        EXPECT_EQ(frame.pixelColor(int(50 - 10 * s - 2), 50), QColor(Qt::white)) << "at " << t << " s";
    }
    // At 0.45 s the 0.4 s animation has ended.
    EXPECT_FALSE(panel.hosting->layer().isAnimating(panel.clock.now()));
    EXPECT_EQ(panel.child->paints, drawn) << "the panel was drawn anew for frames in which only its scale changed";
}

TEST(LayerWidget, AKeptPictureIsDrawnAnewOnlyWhenWhatItHoldsChanges) {
    struct Case {
        const char* change;
        std::function<void(HostingWindow&)> make;
        bool drawsAnew;
        QPoint probe;  // a pixel of the scaled window that shows the change
        QColor shown;
    };
    // Each case changes one thing in a freshly built window scaled by 1.02, so its frame
    // composites the kept picture. drawsAnew says whether the child must paint again.
    const std::vector<Case> cases = {
        {"the child's palette",
         [](HostingWindow& w) {
             QPalette palette;
             palette.setColor(QPalette::Window, Qt::blue);
             w.child->setPalette(palette);
         },
         true, {50, 50}, Qt::blue},
        {"a key pressed in the child", [](HostingWindow& w) { QTest::keyClick(w.child, Qt::Key_A); }, true, {50, 50},
         Qt::red},
        {"a sublayer of the inner layer widget",
         [](HostingWindow& w) {
             LayerTransaction::withoutActions([&] { w.innerSquare->setBackgroundColor(Color{0, 0, 1, 1}); });
         },
         true, {3, 3}, Qt::blue},
        {"the pointer moving over the child", [](HostingWindow& w) { QTest::mouseMove(w.child, {5, 5}); }, false,
         {50, 50}, Qt::red},
        {"an input method asking the child where its cursor is",
         [](HostingWindow& w) {
             QInputMethodQueryEvent query(Qt::ImCursorRectangle);
             QCoreApplication::sendEvent(w.child, &query);
         },
         false, {50, 50}, Qt::red},
        {"the hosting layer's own opacity",
         [](HostingWindow& w) { LayerTransaction::withoutActions([&] { w.hosting->layer().setOpacity(0.99); }); },
         false, {50, 50}, QColor(255, 3, 3)},
    };
    for (const auto& c : cases) {
        HostingWindow panel;
        // At scale 1.02 the red square spans about 39.6…60.4 and the green one about −1…9.2, so
        // probes (50, 50) and (3, 3) stay on them.
        LayerTransaction::withoutActions(
            [&] { panel.hosting->layer().setTransform(AffineTransform::scaleAboutCenter(1.02, {100, 100})); });
        (void)panel.frame();
        const int drawn = panel.child->paints;
        c.make(panel);
        const QImage frame = panel.frame();
        // Compares only whether any repaint happened, not how many.
        EXPECT_EQ(panel.child->paints > drawn, c.drawsAnew) << c.change;
        EXPECT_EQ(frame.pixelColor(c.probe), c.shown) << c.change;
    }
}

// A panel presented, dismissed and hidden, then presented again: its picture stays while nothing in it changes.
TEST(LayerWidget, AWidgetKeepingItsPictureAtRestIsPresentedAgainWithoutDrawingItsChildren) {
    struct Case {
        const char* meanwhile;  // while the window is hidden
        std::function<void(HostingWindow&)> make;
        bool prepare;            // the picture is prepared before the window shows
        bool drawnWhileHidden;   // the children are drawn before the window shows
        bool drawnInPresentation;
        QColor shown;
    };
    // A palette change is the kind of change that, in the previous test, makes the child paint
    // anew.
    const auto turnBlue = [](HostingWindow& w) {
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::blue);
        w.child->setPalette(palette);
    };
    const std::vector<Case> cases = {
        {"nothing", [](HostingWindow&) {}, false, false, false, Qt::red},
        {"nothing, prepared", [](HostingWindow&) {}, true, false, false, Qt::red},
        {"the child's palette", turnBlue, false, false, true, Qt::blue},
        {"the child's palette, prepared", turnBlue, true, true, false, Qt::blue},
    };
    for (const auto& c : cases) {
        HostingWindow panel;
        // Keeps the picture after the widget comes to rest, so a later presentation can start from
        // it.
        panel.hosting->setKeepsPictureAtRest(true);
        const auto start = AffineTransform::scaleAboutCenter(1.1, {100, 100});
        // The presentation animates from 1.1 to identity over 0.3 s while the model stays
        // identity.
        const auto present = [&] {
            panel.hosting->layer().addAnimation(LayerAnimation::basic(LayerKey::transform, start, AffineTransform{}, 0.3),
                                                "scale");
        };
        present();
        (void)panel.frame();
        // 0.5 s passes the animation's end, so the next frame finds the widget at rest.
        panel.clock.advance(0.5);
        (void)panel.frame();
        // At rest the widget draws directly, even though it keeps the picture.
        ASSERT_FALSE(panel.hosting->isDrawnThroughLayer()) << c.meanwhile;
        panel.window.hide();
        c.make(panel);
        const int beforeShowing = panel.child->paints;
        // preparePicture runs while the window is hidden. The cases expect it to draw the children
        // only when something changed since the picture was taken.
        if (c.prepare) panel.hosting->preparePicture();
        EXPECT_EQ(panel.child->paints > beforeShowing, c.drawnWhileHidden) << c.meanwhile;
        const int shown = panel.child->paints;
        panel.window.show();
        present();
        // 0.05 s into a new presentation, so the frame is composited at a scale between 1.1 and 1.
        panel.clock.advance(0.05);
        const QImage frame = panel.frame();
        EXPECT_EQ(panel.child->paints > shown, c.drawnInPresentation) << c.meanwhile;
        // Pixel (50, 50) stays on the child at any such scale.
        EXPECT_EQ(frame.pixelColor(50, 50), c.shown) << c.meanwhile;
    }
}

// Compacted at rest, a kept picture holds only what its widget draws where that is a small part
// of it, and the frames moved or faded composite that as they did the whole; drawn all over, the
// widget keeps nothing and its next frame moved draws it anew.
TEST(LayerWidget, ACompactedPictureKeepsWhatIsDrawnOnlyAndShowsTheSame) {
    struct Case {
        const char* drawn;
        QRect cover;  // the red child's geometry
        bool kept;
    };
    // A 20 × 20 child draws a small part of the widget. A child over everything draws all of it.
    const std::vector<Case> cases = {
        {"a square and a corner", {40, 40, 20, 20}, true},
        {"all over", {0, 0, 100, 100}, false},
    };
    for (const auto& c : cases) {
        HostingWindow panel;
        panel.child->setGeometry(c.cover);
        panel.hosting->setKeepsPictureAtRest(true);
        const auto scaled = AffineTransform::scaleAboutCenter(1.1, {100, 100});
        // The scaled frame draws the whole picture, and the identity frame after it brings the
        // widget to rest with that picture kept.
        LayerTransaction::withoutActions([&] { panel.hosting->layer().setTransform(scaled); });
        const QImage whole = panel.frame();
        LayerTransaction::withoutActions([&] { panel.hosting->layer().setTransform({}); });
        (void)panel.frame();
        ASSERT_FALSE(panel.hosting->isDrawnThroughLayer()) << c.drawn;
        const std::size_t wholeBytes = panel.hosting->pictureBytes();
        // The whole picture holds at least 100 × 100 four-byte pixels, 40 000 bytes.
        EXPECT_GE(wholeBytes, std::size_t(100 * 100 * 4)) << c.drawn;

        panel.hosting->compactPicture();
        // A second compact must leave the same result as the first.
        panel.hosting->compactPicture();  // parked again after a presentation that changed nothing
        EXPECT_EQ(panel.hosting->hasPicture(), c.kept) << c.drawn;
        // What is kept must take under a quarter of the whole picture's bytes.
        if (c.kept) EXPECT_LT(panel.hosting->pictureBytes(), wholeBytes / 4) << c.drawn;
        else EXPECT_EQ(panel.hosting->pictureBytes(), 0u) << c.drawn;
        const int drawn = panel.child->paints;
        LayerTransaction::withoutActions([&] { panel.hosting->layer().setTransform(scaled); });
        const QImage compacted = panel.frame();
        // The children are drawn again only when nothing was kept.
        EXPECT_EQ(panel.child->paints > drawn, !c.kept) << c.drawn;
        // The compacted picture must composite to exactly the pixels the whole one gave.
        EXPECT_EQ(compacted, whole) << c.drawn;
    }
}

// A compacted picture that changes with its widget on screen is taken again at the next frame moved
// or faded, as the dismissal that follows a presentation starts: the buffer it needs is made in the
// background meanwhile, so that frame does not wait for it. Hidden, parked, the widget keeps its
// memory given back.
TEST(LayerWidget, ACompactedPictureChangedOnScreenHasItsBufferMadeInTheBackground) {
    struct Case {
        const char* when;
        bool hiddenBeforeTheChange, hiddenBeforeTheBuffer;
        bool bufferKept;
    };
    const std::vector<Case> cases = {
        {"on screen", false, false, true},
        {"parked", true, true, false},
        {"hidden before the buffer was made", false, true, false},
    };
    for (const auto& c : cases) {
        ManualScheduler scheduler;
        // Routes the widget's background buffer work to this scheduler, which runs it only in
        // runUntilIdle.
        Scheduler::setMain(&scheduler);
        HostingWindow panel;
        panel.hosting->setKeepsPictureAtRest(true);
        const auto scaled = AffineTransform::scaleAboutCenter(1.1, {100, 100});
        LayerTransaction::withoutActions([&] { panel.hosting->layer().setTransform(scaled); });
        (void)panel.frame();
        LayerTransaction::withoutActions([&] { panel.hosting->layer().setTransform({}); });
        (void)panel.frame();
        // The whole picture's size before compacting, compared with the buffer made later.
        const std::size_t bufferBytes = panel.hosting->pictureBytes();
        panel.hosting->compactPicture();
        ASSERT_TRUE(panel.hosting->hasPicture()) << c.when;

        if (c.hiddenBeforeTheChange) panel.window.hide();
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::blue);
        panel.child->setPalette(palette);
        // A change in a child drops the compacted picture at once.
        EXPECT_FALSE(panel.hosting->hasPicture()) << c.when;
        if (c.hiddenBeforeTheBuffer) panel.window.hide();
        scheduler.runUntilIdle();
        // The buffer is made only if the widget stayed shown until the scheduled work ran. Hidden,
        // it keeps nothing.
        EXPECT_EQ(panel.hosting->pictureBytes(), c.bufferKept ? bufferBytes : 0u) << c.when;

        panel.window.show();
        // Whatever happened while hidden, the next moved frame paints the children again. It shows
        // blue on the child and white at (3, 50), outside it.
        const int drawn = panel.child->paints;
        LayerTransaction::withoutActions([&] { panel.hosting->layer().setTransform(scaled); });
        const QImage frame = panel.frame();
        EXPECT_GT(panel.child->paints, drawn) << c.when;
        EXPECT_EQ(frame.pixelColor(50, 50), QColor(Qt::blue)) << c.when;
        EXPECT_EQ(frame.pixelColor(3, 50), QColor(Qt::white)) << c.when;
        // Reset inside the loop, because each case has its own scheduler.
        Scheduler::setMain(nullptr);
    }
}
