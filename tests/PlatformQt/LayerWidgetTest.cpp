#include <gtest/gtest.h>

#include <QWidget>

#include "Platform/Clock.hpp"
#include "Platform/LayerTransaction.hpp"
#include "Platform/ManualScheduler.hpp"
#include "Platform/Qt/LayerAnimationDriver.hpp"
#include "Platform/Qt/LayerWidget.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {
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
    hosting->layer().setClock(&clock);
    hosting->setGeometry(0, 0, 100, 100);
    EXPECT_EQ(hosting->layer().frame(), (Rect{0, 0, 100, 100})) << "the layer follows the widget";
    filledChild(hosting, {40, 40, 20, 20}, Qt::red);

    EXPECT_EQ(window.grab().toImage().pixelColor(35, 50), QColor(Qt::white));
    EXPECT_FALSE(hosting->isDrawnThroughLayer());

    const auto scaled = AffineTransform::scaleAboutCenter(2, {100, 100});
    hosting->layer().addAnimation(LayerAnimation::basic(LayerKey::transform, AffineTransform{}, scaled, 0.4), "scale");
    EXPECT_TRUE(LayerAnimationDriver::shared().isRunning()) << "an added animation starts the frame driver";
    clock.advance(0.2);  // scale 1.5 about the centre: the square covers 35 … 65
    QImage mid = window.grab().toImage();
    tilio::testing::writeScreenshot(mid, "layer-widget-scaled");
    EXPECT_EQ(mid.pixelColor(37, 50), QColor(Qt::red));
    EXPECT_EQ(mid.pixelColor(32, 50), QColor(Qt::white));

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
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        LayerWidget::paintEvent(event);
    }
};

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
    EXPECT_EQ(faded.pixelColor(50, 50), QColor(255, 128, 128));
    const int drawn = widget->paints;

    LayerTransaction::withoutActions([&] {
        widget->layer().setTransform(AffineTransform::scaleAboutCenter(1.5, {100, 100}));
        widget->layer().setOpacity(1);
    });
    QImage scaled = window.grab().toImage();
    EXPECT_EQ(widget->paints, drawn) << "only the placement changed";
    EXPECT_EQ(scaled.pixelColor(37, 50), QColor(Qt::red));
    EXPECT_EQ(scaled.pixelColor(32, 50), QColor(Qt::white));

    LayerTransaction::withoutActions([&] { inner->setBackgroundColor(Color{0, 0, 1, 1}); });
    QImage changed = window.grab().toImage();
    EXPECT_GT(widget->paints, drawn) << "a sublayer changed";
    EXPECT_EQ(changed.pixelColor(37, 50), QColor(Qt::blue));

    // A child widget that draws itself keeps the widget drawn every time.
    filledChild(widget, {0, 0, 10, 10}, Qt::green)->show();
    const int withChild = widget->paints;
    (void)window.grab();
    EXPECT_GT(widget->paints, withChild);
}

TEST(LayerWidget, ABlurIsShownOnceMadeAndBetweenItsStepsIsCrossFaded) {
    ManualScheduler scheduler;
    Scheduler::setMain(&scheduler);
    {
        QWidget window;
        window.resize(100, 100);
        filledChild(&window, {0, 0, 100, 100}, Qt::white);
        auto* widget = new LayerWidget(&window);
        widget->setGeometry(0, 0, 100, 100);
        LayerTransaction::withoutActions([&] { widget->layer().addSublayer(square({30, 30, 40, 40}, Color{0, 0, 0, 1})); });
        auto edge = [&] { return window.grab().toImage().pixelColor(28, 50).red(); };  // just outside the square

        widget->setContentBlurRadius(LayerWidget::blurStep);
        EXPECT_TRUE(widget->isDrawnThroughLayer());
        EXPECT_EQ(edge(), 255) << "sharp until the blurred picture is made";
        scheduler.runUntilIdle();
        const int full = edge();
        EXPECT_LT(full, 235) << "the black square spreads past its edge";

        widget->setContentBlurRadius(LayerWidget::blurStep / 2);
        const int half = edge();
        EXPECT_GT(half, full);
        EXPECT_LT(half, 255);

        widget->setContentBlurRadius(0);
        EXPECT_FALSE(widget->isDrawnThroughLayer());
        EXPECT_EQ(edge(), 255);
    }
    Scheduler::setMain(nullptr);
}
