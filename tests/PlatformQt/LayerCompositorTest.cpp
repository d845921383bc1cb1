/*
 * Tests LayerCompositor::renderToImage, which draws a layer tree into a QImage of a given point
 * size and backing scale. Scene builds a white 40 × 40 root on a ManualClock held at 10 seconds,
 * so every render reads animations at a time the test sets with advance. at() turns point
 * coordinates into pixels through the image's device pixel ratio, so one probe serves every scale.
 * The tests check placement in root space, flipped geometry against upright image contents,
 * presented animation values over model values, and opacity and clipping inherited by sublayers.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "Platform/Layers/Layer.hpp"
#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/LayerCompositor.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {

// Pixel values for Image, named by the colour the tests expect them to show.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Builds a layer with only a frame and a background colour, and no contents.
std::shared_ptr<Layer> solid(Rect frame, Color color) {
    auto layer = Layer::make();
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    return layer;
}

// The colour at a point given in points.
QColor at(const QImage& image, double x, double y) {
    // int() truncates, so a point maps to the top-left pixel of its square: at scale 2, (5, 5)
    // becomes (10, 10).
    const double s = image.devicePixelRatio();
    return image.pixelColor(int(x * s), int(y * s));
}

struct Scene {
    // The clock moves only when advance is called, so each render sees a known time.
    ManualClock clock{10.0};
    std::shared_ptr<Layer> root = Layer::make();
    Scene() {
        root->setClock(&clock);
        root->setFrame({0, 0, 40, 40});
        root->setBackgroundColor(Color::rgb(1, 1, 1));
    }
    // clock.now() is passed as the render time, so the values an animation presents at that moment
    // are drawn, not the model values.
    QImage render(double scale = 1) { return LayerCompositor::renderToImage(*root, clock.now(), {40, 40}, scale); }
};

}  // namespace

TEST(LayerCompositor, PlacesLayersInTheRootSpaceAtEachBackingScale) {
    // The same scene is rendered at scales 1 and 2: the image doubles in pixels while every probe
    // stays in points.
    for (double scale : {1.0, 2.0}) {
        Scene scene;
        scene.root->addSublayer(solid({0, 0, 10, 10}, Color::rgb(1, 0, 0)));
        QImage image = scene.render(scale);
        EXPECT_EQ(image.size(), QSize(40, 40) * scale);
        EXPECT_EQ(at(image, 5, 5), QColor(Qt::red)) << "scale " << scale;
        EXPECT_EQ(at(image, 5, 35), QColor(Qt::white)) << "y grows downwards in the host";
        // x 10.5 is just past the red layer's right edge at 10, so the layer must not be drawn
        // wider than its frame.
        EXPECT_EQ(at(image, 10.5, 5), QColor(Qt::white));
    }
}

TEST(LayerCompositor, FlippedGeometryTurnsSublayersButNotImagesUpsideDown) {
    Scene scene;
    scene.root->setGeometryFlipped(true);
    scene.root->addSublayer(solid({0, 0, 10, 10}, Color::rgb(1, 0, 0)));
    auto picture = Layer::make();
    picture->setFrame({20, 0, 20, 20});
    // The image is 1 pixel wide and 2 high and is stretched over the 20 × 20 frame, one row to
    // each half.
    picture->setContents(Image(1, 2, {kRed, kBlue}));  // red row over a blue row
    scene.root->addSublayer(picture);

    QImage image = scene.render();
    tilio::testing::writeScreenshot(image, "layer-compositor-flipped");
    // With the root flipped, frame {0, 0, 10, 10} sits at the bottom of the 40-point root, so y 35
    // is red and y 5 is white.
    EXPECT_EQ(at(image, 5, 35), QColor(Qt::red)) << "frame y counts from the bottom in a flipped space";
    EXPECT_EQ(at(image, 5, 5), QColor(Qt::white));
    // The picture's frame y 0…20 maps to 20…40 from the top. y 23 lies in its upper half and y 37
    // in its lower half.
    EXPECT_EQ(at(image, 30, 23), QColor(Qt::red)) << "the image's top row stays on top";
    EXPECT_EQ(at(image, 30, 37), QColor(Qt::blue));
}

TEST(LayerCompositor, DrawsPresentedTransformOpacityAndClipping) {
    Scene scene;
    // The frame spans 15…25 on both axes, so scaling about the anchor scales about point (20, 20).
    auto grower = solid({15, 15, 10, 10}, Color::rgb(1, 0, 0));  // anchor in its centre
    scene.root->addSublayer(grower);
    // Animates the transform from identity to a scale of 3 over one second. The model transform
    // itself is never set.
    grower->addAnimation(LayerAnimation::basic(LayerKey::transform, AffineTransform{}, AffineTransform::scale(3, 3), 1.0),
                         "grow");
    EXPECT_EQ(at(scene.render(), 12, 20), QColor(Qt::white)) << "at the start the layer is its own size";
    scene.clock.advance(0.5);  // scale 2 about the centre: 10 … 30
    // At scale 2 the layer covers 10…30, so x 12 is inside it and x 8 is outside.
    EXPECT_EQ(at(scene.render(), 12, 20), QColor(Qt::red));
    EXPECT_EQ(at(scene.render(), 8, 20), QColor(Qt::white));
    EXPECT_EQ(grower->transform(), AffineTransform{}) << "the model value is untouched";

    Scene clipped;
    auto box = Layer::make();
    box->setFrame({0, 0, 20, 20});
    box->setMasksToBounds(true);
    // The sublayer spans 10…30, but box's bounds end at 20, so point 25 must come out clipped.
    box->addSublayer(solid({10, 10, 20, 20}, Color::rgb(0, 0, 1)));
    box->setOpacity(0.5);
    clipped.root->addSublayer(box);
    QImage image = clipped.render();
    EXPECT_EQ(at(image, 25, 25), QColor(Qt::white)) << "the sublayer is cut at its superlayer's bounds";
    // Point 15 lies inside both layers: blue at half opacity over white gives a red channel of
    // about 255 · 0.5 ≈ 128, while blue stays at 255.
    const QColor half = at(image, 15, 15);
    EXPECT_NEAR(half.red(), 128, 2) << "the superlayer's opacity applies to its sublayers";
    EXPECT_EQ(half.blue(), 255);
}
