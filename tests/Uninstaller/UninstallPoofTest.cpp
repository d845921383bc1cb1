/*
 * Tests the uninstall poof at three levels. UninstallPoofTimeline maps elapsed time to a frame
 * index, scale and opacity. UninstallPoofDriver, run on a manual scheduler with a view built from
 * lambdas, must report its finish exactly once whichever way play ends. The UninstallPoofAnimation
 * widget is grabbed midway over a dark panel. The five bundled frame PNGs must match what the
 * drawing code makes, and they must load as all five or none. Screenshots are written for
 * inspection.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <QTest>

#include "Platform/Qt/QtImage.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Views/Uninstaller/Core/UninstallPoofDriver.hpp"
#include "Views/Uninstaller/Core/UninstallPoofTimeline.hpp"
#include "Views/Uninstaller/UninstallPoofAnimation.hpp"
#include "Views/Uninstaller/UninstallPoofFrames.hpp"
#include "fixtures/IconArt.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

TEST(UninstallPoofTimeline, KeyTimesScaleAndFade) {
    struct Case {
        double t;
        int frame;
        double scale;
        double opacity;
    };
    // Frames flip at 0, 0.0832, 0.1768, 0.3016 and at the end (0.52).
    const std::vector<Case> cases = {
        {0, 0, 0.72, 1},          {0.08, 0, -1, 1},   {0.09, 1, -1, 1},   {0.18, 2, -1, 1},
        {0.1976, 2, 0.96, 1},     {0.28, 2, -1, 1},   {0.31, 3, -1, -1},  {0.519, 3, -1, -1},
        {0.52, 4, 1.0, 0},        {0.9, 4, 1.0, 0},
    };
    // A negative scale or opacity in a case means that value is not checked at that time. The
    // checked points show growth from 0.72 to 0.96 by 0.1976 and an end state of scale 1 and
    // opacity 0 from 0.52 on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto state = UninstallPoofTimeline::at(c.t);
        EXPECT_EQ(state.frame, c.frame);
        if (c.scale >= 0) {
            EXPECT_NEAR(state.scale, c.scale, 1e-6);
        }
        if (c.opacity >= 0) {
            EXPECT_NEAR(state.opacity, c.opacity, 1e-6);
        }
    }
    // These checks fall between the listed points: opacity falls during the last frame, and scale
    // grows during the early frames.
    EXPECT_GT(UninstallPoofTimeline::at(0.35).opacity, UninstallPoofTimeline::at(0.45).opacity);
    EXPECT_LT(UninstallPoofTimeline::at(0.1).scale, UninstallPoofTimeline::at(0.19).scale);
}

// The driver on virtual time, with a view the test controls.
struct Poof {
    // The view answers from this struct's fields, so a test can change ready or frames before or
    // during play. Each setShown call is recorded in order, and the finish callback counts into
    // finishes.
    Poof() {
        UninstallPoofDriver::View view;
        view.isReady = [this] { return ready; };
        view.loadFrames = [this] { return frames; };
        view.setShown = [this](bool shown) { shownChanges.push_back(shown); };
        driver = std::make_unique<UninstallPoofDriver>(scheduler, view, [this] { ++finishes; });
        animation.id = Uuid::random();
        animation.iconSize = 96;
    }
    ManualScheduler scheduler;
    bool ready = true;
    // Five is the full frame set. With fewer, the driver reports the finish at once without
    // showing anything, as the second case checks.
    int frames = 5;
    int finishes = 0;
    std::vector<bool> shownChanges;
    UninstallCompletionAnimation animation;
    std::unique_ptr<UninstallPoofDriver> driver;
};

TEST(UninstallPoofDriver, EveryWayToTheEndReportsOnce) {
    {
        SCOPED_TRACE("plays to the end; the safety check then finds nothing to do");
        Poof p;
        p.driver->update(p.animation);
        // After 0.017, about one 60 Hz tick, the driver must be playing.
        p.scheduler.advance(0.017);
        EXPECT_TRUE(p.driver->isPlaying());
        p.driver->update(p.animation);  // the same id does not restart it
        // 0.017 + 0.3 = 0.317 is before the timeline end at 0.52. Adding 0.25 gives 0.567, past
        // it, so the finish arrives then.
        p.scheduler.advance(0.3);
        EXPECT_EQ(p.finishes, 0);
        p.scheduler.advance(0.25);
        EXPECT_EQ(p.finishes, 1);
        p.scheduler.advance(1);
        EXPECT_EQ(p.finishes, 1);
        // The view is shown once when play starts and hidden once at the end.
        EXPECT_EQ(p.shownChanges, (std::vector<bool>{true, false}));
    }
    {
        SCOPED_TRACE("four frames: the owner hears at once, nothing shown");
        Poof p;
        p.frames = 4;
        p.driver->update(p.animation);
        p.scheduler.advance(0.017);
        EXPECT_EQ(p.finishes, 1);
        EXPECT_TRUE(p.shownChanges.empty());
    }
    {
        SCOPED_TRACE("the view is ready just before the seventh look");
        Poof p;
        p.ready = false;
        p.driver->update(p.animation);
        // 6 × 0.016 + 0.001 = 0.097 is just past six intervals of 0.016. The next interval brings
        // the seventh look, which either starts play or gives up.
        p.scheduler.advance(0.016 * 6 + 0.001);
        EXPECT_FALSE(p.driver->isPlaying());
        p.ready = true;
        p.scheduler.advance(0.016);
        EXPECT_TRUE(p.driver->isPlaying());
        EXPECT_EQ(p.finishes, 0);
    }
    {
        SCOPED_TRACE("the view never gets ready: the owner hears after the seventh look");
        Poof p;
        p.ready = false;
        p.driver->update(p.animation);
        p.scheduler.advance(0.016 * 6 + 0.001);
        EXPECT_EQ(p.finishes, 0);
        p.scheduler.advance(0.016);
        // One more interval with the view still not ready ends the wait, and the owner is told
        // once.
        EXPECT_EQ(p.finishes, 1);
    }
    {
        SCOPED_TRACE("taken down while playing");
        Poof p;
        p.driver->update(p.animation);
        p.scheduler.advance(0.1);
        // Dismantling reports the finish even mid-play. Doing it twice, or advancing time
        // afterwards, adds no further report.
        p.driver->dismantle();
        p.driver->dismantle();
        EXPECT_EQ(p.finishes, 1);
        p.scheduler.advance(1);
        EXPECT_EQ(p.finishes, 1);
    }
    {
        SCOPED_TRACE("taken down before the start: nothing shown, nobody told");
        Poof p;
        // No scheduler time has passed, so play never started: dismantling shows nothing and
        // reports nothing.
        p.driver->update(p.animation);
        p.driver->dismantle();
        p.scheduler.advance(1);
        EXPECT_EQ(p.finishes, 0);
        EXPECT_TRUE(p.shownChanges.empty());
    }
}

// The poof half-way over a tile, written as PNG; its frames as a strip.
TEST(UninstallPoofAnimation, MidwayScreenshotAndOneFinish) {
    qtTestApplication();
    ManualScheduler scheduler;
    // Advancing this scheduler is what drives the animation, so it is installed as the main
    // scheduler before the widget exists and cleared at the end of the test.
    Scheduler::setMain(&scheduler);
    QWidget panel;
    panel.resize(360, 260);
    // A dark background, so smoke reads as high lightness at the sampled pixel and the cleared
    // panel as low.
    panel.setStyleSheet("background: #2b3a55;");
    panel.setAutoFillBackground(true);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    // The point (180, 120) is where the pixel checks read; 360×260 matches the panel, and 96 is
    // the icon size. The remaining fields are left empty.
    UninstallCompletionAnimation animation{Uuid::random(), {}, {}, {180, 120}, {360, 260}, 96};
    int finishes = 0;
    auto* poof = new UninstallPoofAnimation(animation, [&] { ++finishes; }, &panel);
    poof->setGeometry(panel.rect());
    poof->show();
    scheduler.advance(0.017);
    ASSERT_TRUE(poof->isPlaying());
    // The total is 0.217, inside frame 2 of the timeline (0.1768 to 0.3016), when the smoke covers
    // the centre.
    scheduler.advance(0.2);
    QImage shot = panel.grab().toImage();
    // The tile the poof replaces is gone; draw where it was so the picture shows the place.
    writeScreenshot(shot, "uninstall-poof-midway");
    const QColor centre = shot.pixelColor(180, 120);
    EXPECT_GT(centre.lightness(), 150);  // smoke over the dark panel
    // The total is now 0.617, past the 0.52 end, so the finish has fired and the panel shows
    // through again.
    scheduler.advance(0.4);
    EXPECT_EQ(finishes, 1);
    const QColor after = panel.grab().toImage().pixelColor(180, 120);
    EXPECT_LT(after.lightness(), 100);
    // Deleting the widget after it finished must not report a second time.
    delete poof;
    EXPECT_EQ(finishes, 1);

    // The drawing code's five frames at 96 pixels, laid side by side on the panel's colour for one
    // strip picture.
    const auto frames = UninstallPoofFrames::make(96);
    ASSERT_EQ(frames.size(), 5u);
    QImage strip(96 * 5, 96, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(43, 58, 85));
    QPainter painter(&strip);
    for (int i = 0; i < 5; ++i) painter.drawImage(i * 96, 0, frames[static_cast<std::size_t>(i)]);
    painter.end();
    writeScreenshot(strip, "uninstall-poof-frames");
    Scheduler::setMain(nullptr);
}

// The program plays the five frames of its resources; they are the drawing
// code's. After the drawing changed, TILIO_WRITE_POOF_FRAMES=1 writes them again.
TEST(UninstallPoofFrames, TheResourcesHoldTheDrawnFramesAndAllFiveOrNoneAreUsed) {
    namespace fs = std::filesystem;
    qtTestApplication();
    const fs::path resources = TILIO_SOURCE_RESOURCES_DIR;
    const auto drawn = UninstallPoofFrames::make(UninstallPoofFrames::bundledSide);
    ASSERT_EQ(drawn.size(), 5u);
    // When the variable is set, the PNGs in the source resources are first rewritten from the
    // drawing. The comparison below then checks the files just written.
    if (std::getenv("TILIO_WRITE_POOF_FRAMES")) {
        fs::create_directories(resources / "Poof");
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(drawn[std::size_t(i)].save(
                QString::fromStdString(UninstallPoofFrames::bundledPath(resources, i + 1).string()), "PNG"));
    }
    const auto bundled = UninstallPoofFrames::loadBundled(resources);
    ASSERT_EQ(bundled.size(), 5u) << "the resources hold the five frames";
    // Per channel, including alpha, the largest difference over all pixels may be at most 2. That
    // allows small rounding between the saved and the drawn pixels.
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(bundled[i].size(), drawn[i].size());
        int largest = 0;
        for (int y = 0; y < drawn[i].height(); ++y)
            for (int x = 0; x < drawn[i].width(); ++x) {
                const QRgb a = bundled[i].pixel(x, y), b = drawn[i].pixel(x, y);
                largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(largest, 2) << "frame " << i + 1 << " differs from the drawing";
    }

    // Each case copies frames 1 to copied into its own scratch folder. Five frames load as five;
    // four frames, or four plus an undecodable fifth, load as none, so a partial set is never
    // used.
    struct Case {
        const char* folder;
        int copied;          // frames 1 … copied are there
        bool fifthUnreadable;
        std::size_t loaded;
    } cases[] = {{"all five", 5, false, 5}, {"four", 4, false, 0}, {"fifth unreadable", 4, true, 0}};
    fixtures::TemporaryFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = scratch.path() / c.folder;
        fs::create_directories(folder / "Poof");
        for (int n = 1; n <= c.copied; ++n)
            fs::copy_file(UninstallPoofFrames::bundledPath(resources, n), UninstallPoofFrames::bundledPath(folder, n));
        // Text is written in place of frame 5, so the file exists but cannot be read as an image.
        if (c.fifthUnreadable) std::ofstream(UninstallPoofFrames::bundledPath(folder, 5)) << "not a picture";
        EXPECT_EQ(UninstallPoofFrames::loadBundled(folder).size(), c.loaded);
    }
}

}  // namespace
