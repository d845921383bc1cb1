#include <gtest/gtest.h>

#include <QWidget>

#include "Platform/Clock.hpp"
#include "Platform/LayerTransaction.hpp"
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
