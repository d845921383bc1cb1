/*
 * Draws TilioBackgroundLayer over a made-up desktop and checks its styles, its solid presets,
 * wallpaper blur and darkening, the custom image and how it is read, and pictures composed ahead.
 * SetUp installs the fixture's scheduler, notification centre, user defaults and a wallpaper
 * provider as process-wide instances, and TearDown clears them again. The provider's decode hook
 * counts its calls and always hands back the fixture's wallpaper. Each test changes settings
 * through defaults and then calls shot, which waits until the layer has taken up those settings
 * and holds no pending picture before rendering it.
 */
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <memory>

#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/Qt/QtScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/DesktopWallpaperProvider.hpp"
#include "Views/TilioBackgroundLayer.hpp"

using namespace tilio;
using tilio::testing::processEventsUntil;
using tilio::testing::writeScreenshot;

namespace {

// A made-up desktop picture with sharp detail, so blur shows.
QImage samplePicture(int w, int h, QColor a, QColor b) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    // White stripes every 80 pixels, each slanting by half the height, give the hard edges that
    // the blur test measures along row 225.
    for (int x = 0; x < w; x += 80) p.drawLine(x, 0, x + h / 2, h);
    p.setBrush(QColor(255, 200, 40));
    // A yellow disc at 70% across and 35% down, its radius 12% of the height.
    p.drawEllipse(QPointF(w * 0.7, h * 0.35), h * 0.12, h * 0.12);
    return image;
}

class BackgroundLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tilio::testing::qtTestApplication();
        // The globals point at fixture members, so they are valid only for this test's life;
        // TearDown resets them in the reverse order.
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        DesktopWallpaperProvider::Environment e;
        // The hook ignores the path and size it is given, counts each call in decodes and returns
        // the fixed wallpaper.
        e.decode = [this](const std::string&, int) { ++decodes; return wallpaper; };
        e.hasX11 = true;
        provider = std::make_unique<DesktopWallpaperProvider>(&scheduler, e);
        DesktopWallpaperProvider::setShared(provider.get());
    }
    void TearDown() override {
        DesktopWallpaperProvider::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }
    // The layer over a stand-in desktop (what a translucent panel shows through), settled.
    QImage shot(TilioBackgroundLayer& layer, const std::string& name) {
        layer.resize(720, 450);
        layer.show();
        // Both conditions are needed: settings equal to a fresh read of defaults show that a
        // change was taken up, and isWaitingForPicture being false shows that any picture read for
        // it has arrived.
        EXPECT_TRUE(processEventsUntil([&] {
            return layer.settings() == TilioBackgroundSettings::read(defaults) && !layer.isWaitingForPicture();
        }));
        // Each shot gets a fresh backdrop, in colours different from the wallpaper, and the layer
        // is painted onto it.
        QImage image = samplePicture(720, 450, QColor(40, 90, 160), QColor(200, 80, 60)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // An empty QRegion renders the whole widget, its children included.
        layer.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        writeScreenshot(image, "background-" + name);
        return image;
    }

    QtScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    // 1440 by 900, twice the size of each shot.
    Image wallpaper = QtImage::fromQImage(samplePicture(1440, 900, QColor(30, 120, 90), QColor(40, 40, 130)));
    int decodes = 0;
    std::unique_ptr<DesktopWallpaperProvider> provider;
};

// Luma with Rec. 709 weights in ten-thousandths; the weights sum to 10000, so white gives 255.
int luminance(QRgb c) { return (qRed(c) * 2126 + qGreen(c) * 7152 + qBlue(c) * 722) / 10000; }

}  // namespace

TEST_F(BackgroundLayerTest, EachStyleAndPresetDraws) {
    // Each style only has to render and settle; colour is checked for the solid presets alone.
    for (const char* style : {"wallpaper", "image", "glass", "solid"}) {
        defaults.set(backgroundKeys::style, std::string(style));
        // A new layer for each setting, so each one reads the settings it is made with.
        TilioBackgroundLayer layer;
        shot(layer, std::string("style-") + style);
    }
    defaults.set(backgroundKeys::style, std::string("solid"));
    for (auto preset : allSolidBackgroundPresets) {
        defaults.set(backgroundKeys::solidPreset, std::string(rawValue(preset)));
        TilioBackgroundLayer layer;
        QImage image = shot(layer, "preset-" + std::string(rawValue(preset)));
        // The middle of the panel is the preset colour, lit a little from the top and shaded towards the bottom.
        QColor mid = image.pixelColor(360, 200);
        auto expected = color(preset);
        // Red and blue are compared in the 0 to 1 range within 0.04; green is not checked.
        EXPECT_NEAR(mid.redF(), expected.red, 0.04) << rawValue(preset);
        EXPECT_NEAR(mid.blueF(), expected.blue, 0.04) << rawValue(preset);
    }
}

TEST_F(BackgroundLayerTest, BlurAndDarkenSettingsShowAndFollowLiveChanges) {
    // One layer is kept through all the changes, so each shot shows a live change being followed
    // rather than a fresh read.
    TilioBackgroundLayer layer;
    // Larger than any sum, so the first blur passes.
    double previousSharpness = 1e9;
    for (int blur : {0, 24, 48}) {
        defaults.set(backgroundKeys::wallpaperBlur, double(blur));
        QImage image = shot(layer, "wallpaper-blur-" + std::to_string(blur));
        // Sum of neighbour differences along a row crossing the white stripes falls as the blur grows.
        double sharpness = 0;
        for (int x = 1; x < 720; ++x) sharpness += std::abs(luminance(image.pixel(x, 225)) - luminance(image.pixel(x - 1, 225)));
        EXPECT_LT(sharpness, previousSharpness) << blur;
        previousSharpness = sharpness;
    }
    EXPECT_EQ(decodes, 1);  // the picture is decoded once; only its filter changes
    // Above the largest luminance of 255, so the first darkening passes.
    int previous = 256;
    // A negative darken is included, and brightness must still fall strictly as the value rises.
    for (double darken : {-0.3, 0.18, 0.45}) {
        defaults.set(backgroundKeys::wallpaperDarken, darken);
        // to_string writes six decimals, so -0.3 gives "-0.300000" and the name keeps "-0.30".
        QImage image = shot(layer, "wallpaper-darken-" + std::to_string(darken).substr(0, 5));
        int brightness = luminance(image.pixel(200, 300));
        EXPECT_LT(brightness, previous) << darken;
        previous = brightness;
    }
}

TEST_F(BackgroundLayerTest, ShowsTheCustomImageAndTheBaseGradientWithoutOne) {
    defaults.set(backgroundKeys::style, std::string("image"));
    defaults.set(backgroundKeys::imageBlur, 8.0);
    TilioBackgroundLayer layer;
    // No customImagePath is set yet.
    QImage empty = shot(layer, "image-without-file");
    EXPECT_LT(luminance(empty.pixel(360, 225)), 40);  // base gradient under the darkening
    tilio::fixtures::TemporaryFolder folder;
    auto path = folder.path() / "Wallpaper-1.png";
    samplePicture(900, 600, QColor(220, 120, 30), QColor(120, 20, 120)).save(QString::fromStdString(path.string()));
    // The path is set while the layer lives, and shot then waits for the read to finish.
    defaults.set(backgroundKeys::customImagePath, path.string());
    QImage custom = shot(layer, "image-custom");
    // At (100, 100) the picture is still near its orange starting colour.
    EXPECT_GT(qRed(custom.pixel(100, 100)), 100);
    EXPECT_FALSE(layer.customImage().isNull());
    // The custom image the layer keeps is at most 1024 pixels on its longer side.
    EXPECT_LE(std::max(layer.customImage().width(), layer.customImage().height()), 1024);
}

// Shown again, the layer reads its custom picture again; the same pixels leave the filtered and composed picture as it is.
TEST_F(BackgroundLayerTest, TheSameCustomImageReadAgainIsNotFilteredAgain) {
    tilio::fixtures::TemporaryFolder folder;
    auto path = folder.path() / "Wallpaper-1.png";
    samplePicture(900, 600, QColor(220, 120, 30), QColor(120, 20, 120)).save(QString::fromStdString(path.string()));
    defaults.set(backgroundKeys::style, std::string("image"));
    defaults.set(backgroundKeys::customImagePath, path.string());
    TilioBackgroundLayer layer;
    const QImage first = shot(layer, "image-first-show");
    const Image read = layer.customImage();
    ASSERT_FALSE(read.isNull());
    // Hiding and showing again starts a new read, which the next line sees at once, with no events
    // processed in between.
    layer.hide();
    layer.show();
    EXPECT_TRUE(layer.isWaitingForPicture()) << "shown again, the layer reads its picture again";
    ASSERT_TRUE(processEventsUntil([&] { return !layer.isWaitingForPicture(); }));
    // isSameAs must hold, so pixels that are read again leave the earlier image in place.
    EXPECT_TRUE(layer.customImage().isSameAs(read)) << "the picture read again replaced the one shown";
    EXPECT_EQ(shot(layer, "image-second-show"), first);
}

// An older custom picture that finishes reading after a newer one must not replace it.
TEST_F(BackgroundLayerTest, KeepsTheNewestCustomImageWhenLoadsOverlap) {
    tilio::fixtures::TemporaryFolder folder;
    auto first = folder.path() / "a.png", second = folder.path() / "b.png";
    // Large red first and small blue second, so the width tells which one the layer kept.
    samplePicture(1600, 1200, Qt::red, Qt::red).save(QString::fromStdString(first.string()));
    samplePicture(40, 30, Qt::blue, Qt::blue).save(QString::fromStdString(second.string()));
    defaults.set(backgroundKeys::style, std::string("image"));
    defaults.set(backgroundKeys::customImagePath, first.string());
    TilioBackgroundLayer layer;
    layer.resize(200, 100);
    layer.show();
    // The second path is set right after show, with no events processed in between, while the
    // first may still be reading.
    defaults.set(backgroundKeys::customImagePath, second.string());
    ASSERT_TRUE(processEventsUntil([&] { return !layer.isWaitingForPicture(); }));
    ASSERT_FALSE(layer.customImage().isNull());
    EXPECT_EQ(layer.customImage().width(), 40);
}

// A picture composed ahead stands in for the first one drawn only while it matches what the layer shows then.
TEST_F(BackgroundLayerTest, APictureComposedAheadIsDrawnOnlyWhileItStillMatches) {
    defaults.set(backgroundKeys::style, std::string("solid"));
    // The first and last presets serve as two pictures that must differ.
    const auto first = allSolidBackgroundPresets.front(), second = allSolidBackgroundPresets.back();
    ASSERT_NE(first, second);
    const auto reference = [&](auto preset) {
        defaults.set(backgroundKeys::solidPreset, std::string(rawValue(preset)));
        TilioBackgroundLayer layer;
        return shot(layer, "ahead-reference-" + std::string(rawValue(preset)));
    };
    const QImage firstShown = reference(first), secondShown = reference(second);
    ASSERT_NE(firstShown, secondShown);

    struct Case {
        const char* name;
        QSize composedFor;
        bool presetChangesMeanwhile;
    };
    // At the same size with no change the result must look like the first preset; at another size
    // it still ends as the first preset drawn at the shown size; a preset change after composing
    // must show the second.
    for (const Case& c : {Case{"same-size", {720, 450}, false}, Case{"other-size", {300, 200}, false},
                          Case{"preset-changed", {720, 450}, true}}) {
        defaults.set(backgroundKeys::solidPreset, std::string(rawValue(first)));
        TilioBackgroundLayer layer;
        // Composed before shot resizes and shows the layer.
        layer.composeAhead(c.composedFor);
        if (c.presetChangesMeanwhile) defaults.set(backgroundKeys::solidPreset, std::string(rawValue(second)));
        EXPECT_TRUE(shot(layer, std::string("ahead-") + c.name) == (c.presetChangesMeanwhile ? secondShown : firstShown))
            << c.name;
    }
}
