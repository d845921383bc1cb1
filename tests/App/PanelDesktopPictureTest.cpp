// The composed panel over the desktop's real tools (stand-ins on PATH, run by the real command
// runner): what the desktop answers is awaited off the UI thread, asked only by the desktop
// picture style, and names the picture of the panel's own output.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <memory>
#include <string>

#include "PanelDesktop.hpp"
#include "Models/TilioBackgroundStyle.hpp"

using namespace tilio;
using namespace tilio::testing;
namespace fs = std::filesystem;

// With a gsettings that hung, the first panel appeared two minutes late, and keys pressed
// meanwhile were lost: the panel waited for the desktop's tools on the UI thread.
TEST(PanelDesktopPicture, TheFirstFrameIsDrawnWhileTheDesktopsToolIsHeldAndThePictureFollows) {
    PanelWindowFixture f;
    Desktop desktop("GNOME", f);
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
// bound that depends on the screen alone. Only the first show of each panel built asks.
TEST(PanelDesktopPicture, OnlyTheDesktopPictureStyleAsksTheDesktopAndOnlyEachPanelsFirstShow) {
    for (TilioBackgroundStyle style : {TilioBackgroundStyle::wallpaper, TilioBackgroundStyle::image,
                                       TilioBackgroundStyle::glass, TilioBackgroundStyle::solid}) {
        SCOPED_TRACE(rawValue(style));
        PanelWindowFixture f;
        Desktop desktop("GNOME", f);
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
        EXPECT_EQ(desktop.tools.callCount(), 2 * afterFirstShow) << desktop.tools.calls();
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
        Desktop desktop("GNOME", f);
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
// picture showed only on the panel built after it. No settings file says the picture changed, as
// while xfconfd has not written its file yet: a panel built anew asks all the same.
TEST(PanelDesktopPicture, ANewPanelShowsThePictureItsOwnLookFinds) {
    PanelWindowFixture f;
    Desktop desktop("GNOME", f);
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
    f.controller->show();
    TilioBackgroundLayer* first = background("the first panel");
    ASSERT_TRUE(first);
    EXPECT_TRUE(isMostly(shownAfterItsLook(first, "panel-desktop-picture-before-change"), Qt::red));

    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("yellow", Qt::yellow));
    letPanelGo(f);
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
    f.controller->hide();
    f.scheduler.advance(0.5);
    f.controller->show();
    EXPECT_EQ(backgroundOf(f), next) << "the panel was parked, not built anew";
    EXPECT_TRUE(isMostly(shownAfterItsLook(next, "panel-desktop-picture-kept"), Qt::yellow));
}


// A show whose tool was cut at its deadline shows what the cut answer found, for that show only: the
// panel asks again at a later show and then keeps what the desktop answered in full.
TEST(PanelDesktopPicture, ACutAnswerShowsForThatShowAndALaterShowTakesTheDesktopsAnswer) {
    PanelWindowFixture f;
    Desktop desktop("GNOME", f, Qt::green);
    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("red", Qt::red));
    desktop.tools.hold();
    desktop.commands.cut = true;
    f.controller->show();
    TilioBackgroundLayer* layer = backgroundOf(f);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(settle(f, [&] { return !desktop.provider->isLookingUp() && !layer->isWaitingForPicture(); }));
    desktop.tools.release();
    desktop.commands.cut = false;
    const QColor cut = firstFrame(f, "panel-desktop-picture-cut");
    EXPECT_TRUE(isMostly(cut, Qt::green)) << "the root window stands in: " << cut.name().toStdString();

    const auto showAgain = [&](const std::string& name) {
        f.controller->hide();
        f.scheduler.advance(5);
        f.controller->show();
        EXPECT_EQ(backgroundOf(f), layer) << "parked, not built anew";
        EXPECT_TRUE(settle(f, [&] { return !desktop.provider->isLookingUp() && !layer->isWaitingForPicture(); }));
        return firstFrame(f, name);
    };
    const int asked = desktop.tools.callCount();
    const QColor answered = showAgain("panel-desktop-picture-after-cut");
    EXPECT_GT(desktop.tools.callCount(), asked) << "a cut answer does not settle the panel";
    EXPECT_TRUE(isMostly(answered, Qt::red)) << answered.name().toStdString();

    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("yellow", Qt::yellow));
    const int settled = desktop.tools.callCount();
    EXPECT_TRUE(isMostly(showAgain("panel-desktop-picture-settled"), Qt::red)) << "kept while the panel lives";
    EXPECT_EQ(desktop.tools.callCount(), settled) << "a parked panel's show asks nothing";
}

// The desktop stopped naming a picture: the panel built next began with the picture kept from
// before and left it up, though its own look found none.
TEST(PanelDesktopPicture, ASettledAnswerWithoutAPictureShowsTheGradient) {
    PanelWindowFixture f;
    Desktop desktop("GNOME", f);
    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("red", Qt::red));
    TilioBackgroundLayer* first = showSettled(f, desktop);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(isMostly(firstFrame(f, "panel-desktop-picture-red"), Qt::red));

    desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", "");
    letPanelGo(f);
    desktop.tools.hold();
    f.controller->show();
    TilioBackgroundLayer* next = backgroundOf(f);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(isMostly(firstFrame(f, "panel-desktop-picture-kept-first-frame"), Qt::red)) << "the kept picture at once";
    desktop.tools.release();
    ASSERT_TRUE(settle(f, [&] { return !desktop.provider->isLookingUp() && !next->isWaitingForPicture(); }));
    const QColor shown = firstFrame(f, "panel-desktop-picture-none");
    EXPECT_TRUE(next->wallpaper().isNull());
    EXPECT_FALSE(isMostly(shown, Qt::red)) << shown.name().toStdString();
    EXPECT_LT(shown.red(), 60) << "the dark gradient: " << shown.name().toStdString();
}

// A panel built anew began on the kept picture, and when its look was cut at the tool's deadline
// it switched to the root window's picture, which on desktops that draw there spans every monitor.
// The picture it began on stays up whether the provider still keeps it or only the panel holds it.
TEST(PanelDesktopPicture, ACutLookLeavesTheKeptPictureUpFrameByFrame) {
    for (const bool providerForgets : {false, true}) {
        const std::string name = providerForgets ? "panel-desktop-picture-cut-held-" : "panel-desktop-picture-cut-kept-";
        SCOPED_TRACE(name);
        PanelWindowFixture f;
        Desktop desktop("GNOME", f, Qt::blue);
        desktop.tools.setGsettings("org.gnome.desktop.background picture-uri", desktop.picture("green", Qt::green));
        TilioBackgroundLayer* first = showSettled(f, desktop);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(isMostly(firstFrame(f, name + "before"), Qt::green));

        letPanelGo(f);
        const auto lookups = desktop.provider->lookupsStarted();
        desktop.tools.hold();
        desktop.commands.cut = true;
        f.controller->show();
        TilioBackgroundLayer* next = backgroundOf(f);
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next, first);
        const Image kept = next->wallpaper();
        // Every frame from the first until the cut look has answered and what it brought is drawn.
        std::vector<QColor> frames{firstFrame(f, name + "first-frame")};
        if (providerForgets) desktop.provider->keepOnly({});
        const auto lookDone = [&] { return !desktop.provider->isLookingUp() && !next->isWaitingForPicture(); };
        EXPECT_TRUE(processEventsUntil([&] {
            f.scheduler.runUntilIdle();
            const bool done = lookDone();
            frames.push_back(backgroundSeenOn(f.panel()->grab().toImage()));
            return done;
        }));
        desktop.tools.release();
        desktop.commands.cut = false;
        frames.push_back(firstFrame(f, name + "after-cut"));
        EXPECT_EQ(desktop.provider->lookupsStarted(), lookups + 1);
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(isMostly(frames[i], Qt::green)) << "frame " << i << " of " << frames.size() << ": "
                                                        << frames[i].name().toStdString();
        EXPECT_TRUE(next->wallpaper().isSameAs(kept));
    }
}
