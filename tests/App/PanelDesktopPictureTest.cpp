// The composed panel over the desktop's real tools (stand-ins on PATH, run by the real command
// runner): what the desktop answers is awaited off the UI thread, asked only by the desktop
// picture style, and names the picture of the panel's own output.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <memory>
#include <string>

#include "PanelWindowFixture.hpp"
#include "Models/TilioBackgroundStyle.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Qt/QtScheduler.hpp"
#include "Platform/Qt/QtWallpaperDecoder.hpp"
#include "Services/DesktopWallpaperProvider.hpp"
#include "Views/TilioBackgroundLayer.hpp"
#include "fixtures/DesktopTools.hpp"

using namespace tilio;
using namespace tilio::testing;
namespace fs = std::filesystem;

namespace {

// The process's desktop picture provider over the tools, deciding on threads of its own as in the
// program (the panel's own scheduler runs on virtual time).
struct Desktop {
    QtScheduler threads;
    fixtures::DesktopTools tools;
    // Longer than the program's deadline: a test holds a tool as long as it needs.
    ProcessCommandRunner commands{std::chrono::seconds(60)};
    std::unique_ptr<DesktopWallpaperProvider> provider;

    explicit Desktop(std::string desktop) {
        DesktopWallpaperProvider::Environment e;
        e.decode = [](const std::string& source, int size) { return QtWallpaperDecoder::decodeFile(source, size); };
        e.commands = &commands;
        e.currentDesktop = std::move(desktop);
        e.home = tools.folder() / "home";
        provider = std::make_unique<DesktopWallpaperProvider>(&threads, std::move(e));
        DesktopWallpaperProvider::setShared(provider.get());
    }
    ~Desktop() { DesktopWallpaperProvider::setShared(nullptr); }

    // A picture of one colour, as a file URL.
    std::string picture(const std::string& name, Qt::GlobalColor colour) const {
        const fs::path file = tools.folder() / "Pictures" / (name + ".png");
        fs::create_directories(file.parent_path());
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(colour);
        image.save(QString::fromStdString(file.string()));
        return Url::fileUrl(file, false);
    }
};

TilioBackgroundLayer* backgroundOf(PanelWindowFixture& f) {
    return f.panel() ? f.panel()->findChild<TilioBackgroundLayer*>() : nullptr;
}

// Beside the grid, halfway down: the background and nothing over it.
QColor backgroundSeenOn(const QImage& shot) { return shot.pixelColor(12, shot.height() / 2); }

bool isMostly(const QColor& seen, Qt::GlobalColor colour) {
    const QColor wanted(colour);
    auto near = [](int a, int b) { return a > 80 ? b > 80 : b < 50; };
    return near(wanted.red(), seen.red()) && near(wanted.green(), seen.green()) && near(wanted.blue(), seen.blue());
}

// Runs the panel's virtual time and the Qt events until `done`.
bool settle(PanelWindowFixture& f, const std::function<bool()>& done) {
    return processEventsUntil([&] {
        f.scheduler.runUntilIdle();
        return done();
    });
}

}  // namespace

// With a gsettings that hung, the first panel appeared two minutes late, and keys pressed
// meanwhile were lost: the panel waited for the desktop's tools on the UI thread.
TEST(PanelDesktopPicture, TheFirstFrameIsDrawnWhileTheDesktopsToolIsHeldAndThePictureFollows) {
    PanelWindowFixture f;
    Desktop desktop("GNOME");
    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("red", Qt::red));
    desktop.tools.hold();

    f.controller->show();
    f.scheduler.advance(0.1);
    ASSERT_TRUE(settle(f, [&] { return desktop.tools.callCount() > 0; })) << "the desktop was never asked";
    f.scheduler.advance(1);
    QCoreApplication::processEvents();
    TilioBackgroundLayer* background = backgroundOf(f);
    ASSERT_NE(background, nullptr);
    EXPECT_DOUBLE_EQ(f.panel()->windowOpacity(), 1.0) << "the panel's presentation ended while the tool is held";
    const QImage held = f.panel()->grab().toImage();
    writeScreenshot(held, "panel-desktop-tool-held");
    EXPECT_TRUE(background->wallpaper().isNull());
    EXPECT_FALSE(isMostly(backgroundSeenOn(held), Qt::red));
    const QPoint firstTile = f.foreground()->tileRect(0).center().toPoint();
    EXPECT_NE(held.pixelColor(firstTile), backgroundSeenOn(held)) << "the grid is drawn over the gradient";
    EXPECT_EQ(desktop.tools.callCount(), 1) << "one tool at a time, and it is held";

    desktop.tools.release();
    ASSERT_TRUE(settle(f, [&] { return !background->wallpaper().isNull() && !background->isWaitingForPicture(); }));
    const QImage shown = f.panel()->grab().toImage();
    writeScreenshot(shown, "panel-desktop-tool-answered");
    EXPECT_TRUE(isMostly(backgroundSeenOn(shown), Qt::red)) << backgroundSeenOn(shown).name().toStdString();
}

// Every panel build asked the desktop, in every style, and the custom image twice a show for a
// bound that depends on the screen alone.
TEST(PanelDesktopPicture, OnlyTheDesktopPictureStyleAsksTheDesktopAndOnlyItsFirstShow) {
    for (TilioBackgroundStyle style : {TilioBackgroundStyle::wallpaper, TilioBackgroundStyle::image,
                                       TilioBackgroundStyle::glass, TilioBackgroundStyle::solid}) {
        SCOPED_TRACE(rawValue(style));
        PanelWindowFixture f;
        Desktop desktop("GNOME");
        desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("red", Qt::red));
        f.defaults.set(backgroundKeys::style, std::string(rawValue(style)));
        f.defaults.set(backgroundKeys::customImagePath, (desktop.tools.folder() / "Pictures/red.png").string());
        int afterFirstShow = -1;
        // Twice in one panel, then in a panel built anew.
        for (int build = 0; build < 2; ++build) {
            for (int show = 0; show < 2; ++show) {
                f.controller->show();
                f.scheduler.advance(1);
                TilioBackgroundLayer* background = backgroundOf(f);
                ASSERT_NE(background, nullptr);
                ASSERT_TRUE(settle(f, [&] { return !desktop.provider->isLookingUp() && !background->isWaitingForPicture(); }));
                if (afterFirstShow < 0) afterFirstShow = desktop.tools.callCount();
                f.controller->hide();
                f.scheduler.advance(0.5);
            }
            f.controller->hideImmediately(false);
            f.scheduler.advance(0.5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (style == TilioBackgroundStyle::wallpaper) EXPECT_GT(afterFirstShow, 0);
        else EXPECT_EQ(afterFirstShow, 0);
        EXPECT_EQ(desktop.tools.callCount(), afterFirstShow) << desktop.tools.calls();
    }
}

// Under a dark scheme, a dark picture naming a missing file gave the gradient, though the light
// picture exists.
TEST(PanelDesktopPicture, UnderADarkSchemeThePanelShowsTheDarkPictureOnlyWhereItsFileExists) {
    struct Case {
        const char* name;
        bool darkExists;
        Qt::GlobalColor shown;
    };
    for (const Case& c : {Case{"dark-picture-missing", false, Qt::yellow}, Case{"dark-picture", true, Qt::blue}}) {
        SCOPED_TRACE(c.name);
        PanelWindowFixture f;
        Desktop desktop("GNOME");
        desktop.tools.setGsettings("org.gnome.desktop.interface color-scheme", "prefer-dark");
        desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("yellow", Qt::yellow));
        desktop.tools.setGsettings("org.gnome.desktop.background picture-uri-dark",
                                   c.darkExists ? desktop.picture("blue", Qt::blue)
                                                : Url::fileUrl(desktop.tools.folder() / "Pictures/gone.png", false));
        f.controller->show();
        f.scheduler.advance(0.1);
        TilioBackgroundLayer* background = backgroundOf(f);
        ASSERT_NE(background, nullptr);
        ASSERT_TRUE(settle(f, [&] { return !background->wallpaper().isNull() && !background->isWaitingForPicture(); }));
        f.scheduler.advance(1);
        QCoreApplication::processEvents();
        const QImage shown = f.panel()->grab().toImage();
        writeScreenshot(shown, std::string("panel-desktop-picture-gnome-") + c.name);
        EXPECT_TRUE(isMostly(backgroundSeenOn(shown), c.shown)) << backgroundSeenOn(shown).name().toStdString();
    }
}

// The desktop's picture changed while a panel was shown; the panel built next showed the picture
// kept from before at once, as it should, but then dropped the one its own look found: the new
// picture showed only on the panel built after it.
TEST(PanelDesktopPicture, ANewPanelShowsThePictureItsOwnLookFinds) {
    PanelWindowFixture f;
    Desktop desktop("GNOME");
    const auto background = [&](const char* at) {
        f.scheduler.advance(0.1);
        TilioBackgroundLayer* layer = backgroundOf(f);
        EXPECT_NE(layer, nullptr) << at;
        return layer;
    };
    const auto shownAfterItsLook = [&](TilioBackgroundLayer* layer, const std::string& name) {
        EXPECT_TRUE(settle(f, [&] { return !desktop.provider->isLookingUp() && !layer->isWaitingForPicture(); }));
        f.scheduler.advance(1);
        QCoreApplication::processEvents();
        const QImage shown = f.panel()->grab().toImage();
        writeScreenshot(shown, name);
        return backgroundSeenOn(shown);
    };
    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("red", Qt::red));
    desktop.tools.settingsWritten();
    f.controller->show();
    TilioBackgroundLayer* first = background("the first panel");
    ASSERT_TRUE(first);
    EXPECT_TRUE(isMostly(shownAfterItsLook(first, "panel-desktop-picture-before-change"), Qt::red));

    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("yellow", Qt::yellow));
    desktop.tools.settingsWritten();
    f.controller->openSettings(std::nullopt);  // lets the panel go
    f.scheduler.advance(0.5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.controller->show();
    TilioBackgroundLayer* next = background("the panel built anew");
    ASSERT_TRUE(next);
    const Image kept = next->wallpaper();
    EXPECT_FALSE(kept.isNull()) << "the picture kept from before shows at once";
    const QColor shown = shownAfterItsLook(next, "panel-desktop-picture-after-change");
    EXPECT_TRUE(isMostly(shown, Qt::yellow)) << shown.name().toStdString();
    EXPECT_FALSE(next->wallpaper().isSameAs(kept));

    // Kept while it lives: a change now shows on the next panel, not this one.
    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("blue", Qt::blue));
    desktop.tools.settingsWritten();
    f.controller->hide();
    f.scheduler.advance(0.5);
    f.controller->show();
    EXPECT_EQ(backgroundOf(f), next) << "the panel was parked, not built anew";
    EXPECT_TRUE(isMostly(shownAfterItsLook(next, "panel-desktop-picture-kept"), Qt::yellow));
}
