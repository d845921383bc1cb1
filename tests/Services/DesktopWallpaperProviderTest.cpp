#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Platform/Files/Url.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/DesktopWallpaperProvider.hpp"
#include "fixtures/CuttableCommands.hpp"
#include "fixtures/DesktopTools.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    ManualScheduler scheduler;
    fixtures::DesktopTools tools;
    fixtures::CuttableCommands commands;
    DesktopWallpaperProvider::ScreenMetrics screen{1440, 900, 2};
    std::vector<std::pair<std::string, int>> decodes;
    std::unique_ptr<DesktopWallpaperProvider> provider;

    explicit Fixture(std::string desktop = "ubuntu:GNOME", fs::path configHome = {}, bool hasX11 = false) {
        rebuild(std::move(desktop), std::move(configHome), hasX11);
    }

    // A provider of another desktop over the same tools and settings.
    void rebuild(std::string desktop, fs::path configHome = {}, bool hasX11 = false) {
        DesktopWallpaperProvider::Environment e;
        e.decode = [this](const std::string& source, int size) {
            decodes.emplace_back(source, size);
            return source.find("broken") != std::string::npos
                       ? Image()
                       : Image::filled(4, 3, 0xFF000000u + static_cast<std::uint32_t>(size));
        };
        e.commands = &commands;
        e.currentDesktop = std::move(desktop);
        e.home = tools.folder() / "home";
        e.configHome = std::move(configHome);
        e.hasX11 = hasX11;
        provider = std::make_unique<DesktopWallpaperProvider>(&scheduler, std::move(e));
    }

    void setPicture(const std::string& uri) { tools.setGsettings("org.gnome.desktop.background picture-uri", uri); }
    std::optional<std::string> source() const {
        auto context = provider->lookUpWallpaperContext(screen);
        return context ? std::optional(context->source) : std::nullopt;
    }
    std::optional<Image> cached() const { return provider->cachedWallpaperImage(screen); }
    DesktopWallpaperProvider::Answer answer() {
        DesktopWallpaperProvider::Answer result;
        provider->currentWallpaperImage(screen, [&](DesktopWallpaperProvider::Answer answer) { result = answer; });
        scheduler.runUntilIdle();
        return result;
    }
    std::optional<Image> load() { return answer().image; }
};

std::string fileUrl(const fs::path& path) { return Url::fileUrl(path, false); }

// Two outputs of other sizes, for which Xfce names a picture each: left.png and right.png.
std::pair<DesktopWallpaperProvider::ScreenMetrics, DesktopWallpaperProvider::ScreenMetrics> twoOutputs(Fixture& f) {
    const auto key = [](const std::string& output) { return "/backdrop/screen0/monitor" + output + "/workspace0/last-image"; };
    f.tools.setXfconf(key("DP-1") + "\n" + key("HDMI-1") + "\n",
                      {{key("DP-1"), "/p/left.png"}, {key("HDMI-1"), "/p/right.png"}});
    return {{1512, 982, 1, "DP-1"}, {1920, 1080, 1, "HDMI-1"}};
}

// A screen in a table of cases: plain numbers, no name.
struct PlainScreen {
    double width = 0, height = 0, scale = 1;
    operator DesktopWallpaperProvider::ScreenMetrics() const { return {width, height, scale, {}}; }
};

}  // namespace

TEST(DesktopWallpaperProvider, MaxPixelSizeIsTheScreensLongerSideInPixelsWithinBounds) {
    struct {
        double w, h, scale;
        int expected;
    } const cases[] = {{1440, 900, 2, 2880}, {1280, 800, 1, 1280}, {800, 600, 1, 1024},
                       {3008, 1692, 2, 4096}, {1512.3, 982, 2, 3025}, {900, 1440, 1, 1440}};
    for (const auto& c : cases) EXPECT_EQ(DesktopWallpaperProvider::maxPixelSize({c.w, c.h, c.scale}), c.expected);
    EXPECT_EQ(DesktopWallpaperProvider::maxPixelSize({1.0 / 0.0, 900, 1}), std::nullopt);
}

// The tools were handed to the command runner by bare name, which it looked for in the working
// folder: a desktop's setting on PATH was never read.
TEST(DesktopWallpaperProvider, ReadsEachDesktopsSettingThroughItsToolOnPath) {
    Fixture f;
    const std::string dark = (f.tools.folder() / "dark.jpg").string();
    fixtures::writeFile(dark, "picture");
    f.tools.setGsettings("org.gnome.desktop.background picture-uri", "file:///usr/share/a%20b.png");
    f.tools.setGsettings("org.gnome.desktop.interface color-scheme", "prefer-dark");
    f.tools.setGsettings("org.gnome.desktop.background picture-uri-dark", fileUrl(dark));
    f.tools.setGsettings("org.cinnamon.desktop.background picture-uri", "file:///c.jpg");
    f.tools.setGsettings("org.mate.background picture-filename", "/m.jpg");
    f.tools.setXfconf("/backdrop/screen0/monitorVGA-1/workspace0/last-image\n",
                      {{"/backdrop/screen0/monitorVGA-1/workspace0/last-image", "/x.png"}});
    struct {
        const char* desktop;
        std::optional<std::string> picture;
    } const cases[] = {{"ubuntu:GNOME", dark},          {"Budgie:GNOME", dark},
                       {"Unity", dark},                 {"X-Cinnamon", "/c.jpg"},
                       {"MATE", "/m.jpg"},                     {"XFCE", "/x.png"},
                       {"KDE", std::nullopt},                  {"", std::nullopt}};
    for (const auto& c : cases) {
        f.rebuild(c.desktop);
        EXPECT_EQ(f.source(), c.picture) << c.desktop;
    }

    f.rebuild("GNOME");
    fs::remove(f.tools.settingsFolder() / "org.gnome.desktop.interface color-scheme");
    EXPECT_EQ(f.source(), "/usr/share/a b.png") << "the light picture without a dark scheme";
    f.setPicture("");
    EXPECT_EQ(f.source(), std::nullopt);
    f.setPicture("https://example.invalid/a.png");
    EXPECT_EQ(f.source(), std::nullopt);
}

// A panel built while the desktop's settings file lagged behind its tool (xfconfd writes it seconds
// after a change; under dconf's service profile it never changes) was answered from the kept
// answer and kept the old picture for its whole life; a call that joined a look already asking
// was answered by it, with what the desktop said before the call.
TEST(DesktopWallpaperProvider, EveryCallIsAnsweredByALookStartedAfterIt) {
    Fixture f;
    f.setPicture("file:///one.png");
    ASSERT_TRUE(f.load());
    f.setPicture("file:///two.png");  // no settings file written
    ASSERT_TRUE(f.load());
    EXPECT_EQ(f.provider->lookupsStarted(), 2u);
    EXPECT_EQ(f.decodes.back().first, "/two.png");
    ASSERT_TRUE(f.load());
    EXPECT_EQ(f.provider->lookupsStarted(), 3u);
    EXPECT_EQ(f.decodes.size(), 2u) << "a picture kept is not decoded again";

    // The look under way has asked the desktop when the picture changes and a panel calls.
    f.scheduler.holdBackgroundWork(true);
    std::vector<DesktopWallpaperProvider::Answer> answers;
    auto answer = [&](DesktopWallpaperProvider::Answer a) { answers.push_back(a); };
    f.provider->currentWallpaperImage(f.screen, answer);
    ASSERT_TRUE(f.scheduler.runOneBackgroundTask());  // asks the desktop: two.png
    f.setPicture("file:///three.png");
    f.provider->currentWallpaperImage(f.screen, answer);
    f.scheduler.holdBackgroundWork(false);
    f.scheduler.runUntilIdle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(f.provider->lookupsStarted(), 5u);
    EXPECT_TRUE(answers[0].settled && answers[1].settled);
    EXPECT_EQ(f.decodes.back().first, "/three.png");
    ASSERT_TRUE(answers[1].image);
    EXPECT_TRUE(f.cached()->isSameAs(*answers[1].image)) << "the later call has the picture named after it";
    EXPECT_FALSE(answers[0].image->isSameAs(*answers[1].image));
}

// Each output its own picture: the provider kept one, for the screen asked last, so a panel shown
// on the other monitor began with this one's picture.
TEST(DesktopWallpaperProvider, EachScreenKeepsItsOwnPicture) {
    Fixture f("XFCE");
    const auto [left, right] = twoOutputs(f);
    EXPECT_EQ(f.provider->cachedWallpaperImage(left), std::nullopt);
    f.screen = left;
    const auto leftPicture = f.load();
    f.screen = right;
    const auto rightPicture = f.load();
    ASSERT_TRUE(leftPicture && rightPicture);
    EXPECT_EQ(f.decodes, (std::vector<std::pair<std::string, int>>{{"/p/left.png", 1512}, {"/p/right.png", 1920}}));

    const int asked = f.tools.callCount();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(f.provider->cachedWallpaperImage(left));
        EXPECT_TRUE(f.provider->cachedWallpaperImage(left)->isSameAs(*leftPicture));
        ASSERT_TRUE(f.provider->cachedWallpaperImage(right));
        EXPECT_TRUE(f.provider->cachedWallpaperImage(right)->isSameAs(*rightPicture));
    }
    EXPECT_EQ(f.tools.callCount(), asked) << "what is kept is read from memory";
    f.screen = left;
    EXPECT_TRUE(f.load()->isSameAs(*leftPicture));
    EXPECT_EQ(f.decodes.size(), 2u) << "asked again, each picture is kept: no decode";

    // A screen not seen yet, or an output at another size, gets no other screen's picture.
    EXPECT_EQ(f.provider->cachedWallpaperImage({1280, 800, 1, "eDP-1"}), std::nullopt);
    EXPECT_EQ(f.provider->cachedWallpaperImage({1280, 800, 1, "DP-1"}), std::nullopt);
    EXPECT_EQ(f.provider->cachedWallpaperImage({1512, 982, 1, ""}), std::nullopt);

    // An output that is gone is forgotten, picture and all.
    f.provider->keepOnly({left});
    EXPECT_EQ(f.provider->screensKept(), 1u);
    EXPECT_EQ(f.provider->cachedWallpaperImage(right), std::nullopt);
    EXPECT_TRUE(f.provider->cachedWallpaperImage(left));
}

// Shown on monitor 1, then 2, then 1 again while the desktop's tool was slow: a look that answered
// every call queued behind it settled monitor 1 on monitor 2's picture.
TEST(DesktopWallpaperProvider, ACallQueuedBehindALookForAnotherScreenGetsItsOwnScreensPicture) {
    Fixture f("XFCE");
    const auto [left, right] = twoOutputs(f);
    f.scheduler.holdBackgroundWork(true);
    std::vector<std::pair<std::string, DesktopWallpaperProvider::Answer>> answers;
    for (const auto& screen : {left, right, left})
        f.provider->currentWallpaperImage(
            screen, [&, name = screen.name](DesktopWallpaperProvider::Answer a) { answers.emplace_back(name, a); });
    f.scheduler.holdBackgroundWork(false);
    f.scheduler.runUntilIdle();
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        const auto kept = f.provider->cachedWallpaperImage(name == left.name ? left : right);
        ASSERT_TRUE(answer.settled && answer.image && kept);
        EXPECT_TRUE(answer.image->isSameAs(*kept)) << "another monitor's picture";
    }
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [&](const auto& a) { return a.first == left.name; }), 2);
    EXPECT_EQ(f.provider->lookupsStarted(), 3u);
}

// The provider kept an answer for a screen that went away while its look ran, and a picture for
// every size an output ever had.
TEST(DesktopWallpaperProvider, WhatIsKeptFollowsTheScreensThereAre) {
    Fixture f;
    f.setPicture("file:///one.png");
    const DesktopWallpaperProvider::ScreenMetrics left{1512, 982, 1, "DP-1"}, right{1920, 1080, 1, "HDMI-1"},
        rightResized{1280, 1024, 1, "HDMI-1"};
    f.provider->keepOnly({left, right});
    f.screen = right;
    ASSERT_TRUE(f.load());
    EXPECT_EQ(f.provider->screensKept(), 1u);
    f.provider->keepOnly({left, rightResized});
    EXPECT_EQ(f.provider->screensKept(), 0u) << "an output of another size drops its picture";

    struct {
        const char* name;
        std::vector<DesktopWallpaperProvider::ScreenMetrics> meanwhile;  // the screens once the look asked
    } const cases[] = {{"gone", {left}}, {"resized", {left, rightResized}}, {"still there", {left, right}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.provider->keepOnly({left, right});
        f.scheduler.holdBackgroundWork(true);
        std::optional<DesktopWallpaperProvider::Answer> answer;
        f.provider->currentWallpaperImage(right, [&](DesktopWallpaperProvider::Answer a) { answer = a; });
        ASSERT_TRUE(f.scheduler.runOneBackgroundTask());
        f.provider->keepOnly(c.meanwhile);
        f.scheduler.holdBackgroundWork(false);
        f.scheduler.runUntilIdle();
        ASSERT_TRUE(answer && answer->settled && answer->image) << "the call is answered all the same";
        const bool there = c.meanwhile.size() == 2 && c.meanwhile[1].width == right.width;
        EXPECT_EQ(f.provider->screensKept(), there ? 1u : 0u);
        EXPECT_EQ(f.provider->cachedWallpaperImage(right).has_value(), there);
    }
}

// A missing tool was logged at every panel build, and a failing one not at all.
TEST(DesktopWallpaperProvider, AMissingOrFailingToolIsLoggedOnce) {
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });
    {
        Fixture f("GNOME", {}, true);
        f.tools.removeTools();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.source(), DesktopWallpaperProvider::rootPixmapSource);
            f.load();
            f.scheduler.advance(5);
        }
        EXPECT_EQ(f.provider->lookupsStarted(), 3u);
    }
    {
        Fixture f("XFCE");
        f.tools.setXfconf("/backdrop/screen0/monitor0/last-image\n", {});  // listed, but -p fails
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.source(), std::nullopt);
    }
    Logger::shared().setSink(nullptr);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("The command gsettings was not run: it is not on PATH"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("Wallpaper error The desktop's setting was not read: xfconf-query -c xfce4-desktop -p "
                             "/backdrop/screen0/monitor0/last-image ended with status 1"),
              std::string::npos)
        << logged[1];
}

// gsettings with a runtime folder it cannot write (as after su) prints its value after a warning on
// standard error; the two were read as one answer, which named no picture, and nothing was logged.
TEST(DesktopWallpaperProvider, AToolsWarningIsLoggedAndNeverTakenForItsAnswer) {
    Fixture f;
    fixtures::writeExecutable(f.tools.folder() / "bin/gsettings",
                              "#!/bin/sh\necho \"(process:$$): dconf-CRITICAL **: unable to create directory "
                              "'/run/user/0/dconf': Permission denied.  dconf will not work properly.\" >&2\n"
                              "[ \"$3\" = picture-uri ] && echo \"'file:///one.png'\"\nexit 0\n");
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });
    for (int look = 0; look < 2; ++look) EXPECT_EQ(f.source(), "/one.png");
    Logger::shared().setSink(nullptr);
    ASSERT_EQ(logged.size(), 1u) << "each warning once, whatever process said it";
    EXPECT_NE(logged[0].find("dconf-CRITICAL"), std::string::npos) << logged[0];
}

// A tool that failed after a megabyte on standard error put the megabyte into the log, and an
// answer longer than the runner keeps was read as the desktop's answer.
TEST(DesktopWallpaperProvider, AToolsWordsAreBoundedAndACutAnswerIsNotTheDesktops) {
    Fixture f;
    const auto gsettings = f.tools.folder() / "bin/gsettings";
    fixtures::writeExecutable(gsettings, "#!/bin/sh\n/usr/bin/yes 'no such key' | /usr/bin/head -c 1048576 >&2\nexit 2\n");
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });
    EXPECT_EQ(f.source(), std::nullopt);
    Logger::shared().setSink(nullptr);
    ASSERT_FALSE(logged.empty());
    for (const auto& line : logged) EXPECT_LT(line.size(), 8192u) << line.substr(0, 200);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("Wallpaper error The desktop's setting was not read: gsettings get org.gnome.desktop.interface "
                         "color-scheme ended with status 2: no such key") != std::string::npos;
    }));

    // The picture's name, then more than a megabyte: not read as complete.
    fs::remove(gsettings);
    fixtures::writeExecutable(gsettings, "#!/bin/sh\n[ \"$3\" = picture-uri ] || exit 1\necho \"'file:///one.png'\"\n"
                                         "/usr/bin/yes | /usr/bin/head -c 2097152\n");
    const auto cut = f.answer();
    EXPECT_FALSE(cut.settled);
    EXPECT_EQ(f.cached(), std::nullopt);
}

// Without the desktop's tool the runner says why in the log, once a look, and the root
// window's picture stands in.
TEST(DesktopWallpaperProvider, AMissingToolIsLoggedAndTheRootPixmapStandsIn) {
    Fixture f("GNOME", {}, true);
    f.tools.removeTools();
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });
    const auto source = f.source();
    Logger::shared().setSink(nullptr);
    EXPECT_EQ(source, DesktopWallpaperProvider::rootPixmapSource);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("The command gsettings was not run: it is not on PATH"), std::string::npos) << logged[0];
}

// A look whose tool did not answer in time was kept as the desktop's answer until a settings file
// changed, which in a session is mostly never: a gsettings slow only at login left the stand-in for
// the whole run. What it found stands in for that show, and a later look asks again.
TEST(DesktopWallpaperProvider, AnAnswerCutShortStandsInAndALaterLookAsksAgain) {
    Fixture f("GNOME", {}, true);
    f.setPicture("file:///one.png");
    f.tools.hold();
    f.commands.cut = true;
    const auto first = f.answer();
    EXPECT_FALSE(first.settled);
    ASSERT_TRUE(first.image);
    EXPECT_EQ(f.decodes.back().first, DesktopWallpaperProvider::rootPixmapSource);
    EXPECT_EQ(f.cached(), std::nullopt) << "a cut answer is not kept";
    f.tools.release();
    f.commands.cut = false;

    f.scheduler.advance(4.5);
    const auto held = f.answer();
    EXPECT_FALSE(held.settled) << "the desktop is not asked again within 5 s";
    EXPECT_FALSE(held.image) << "nothing was kept to stand in";
    EXPECT_EQ(f.provider->lookupsStarted(), 1u);
    f.scheduler.advance(0.5);
    const auto later = f.answer();
    EXPECT_TRUE(later.settled);
    EXPECT_EQ(f.decodes.back().first, "/one.png");
    EXPECT_EQ(f.provider->lookupsStarted(), 2u);
    ASSERT_TRUE(f.cached());
    EXPECT_TRUE(f.cached()->isSameAs(*later.image));

    // Cut again: the picture the desktop last answered in full stands in, and stays kept.
    f.tools.hold();
    f.commands.cut = true;
    f.scheduler.advance(60);
    const auto cut = f.answer();
    f.tools.release();
    EXPECT_FALSE(cut.settled);
    ASSERT_TRUE(cut.image);
    EXPECT_TRUE(cut.image->isSameAs(*later.image)) << "the kept picture answers, not the root window's";
    EXPECT_TRUE(f.cached()->isSameAs(*later.image));
    const auto standIn = f.answer();
    EXPECT_FALSE(standIn.settled);
    ASSERT_TRUE(standIn.image);
    EXPECT_TRUE(standIn.image->isSameAs(*later.image));
}

// Once a tool is ended at its deadline the look asks nothing more: each further tool would hold it
// as long again.
TEST(DesktopWallpaperProvider, ALookStopsAtTheFirstToolEndedAtItsDeadline) {
    for (const char* desktop : {"GNOME", "X-Cinnamon", "MATE", "XFCE"}) {
        SCOPED_TRACE(desktop);
        Fixture f(desktop);
        f.tools.setGsettings("org.gnome.desktop.interface color-scheme", "prefer-dark");
        f.setPicture("file:///one.png");
        f.tools.setXfconf("/backdrop/screen0/monitor0/last-image\n", {{"/backdrop/screen0/monitor0/last-image", "/x.png"}});
        f.tools.hold();
        f.commands.cut = true;
        const auto answer = f.answer();
        EXPECT_FALSE(answer.settled);
        EXPECT_FALSE(answer.image);
        EXPECT_EQ(f.tools.callCount(), 1) << f.tools.calls();
        f.tools.release();
    }
}

// A desktop whose tool cannot be started is asked again, no more than once every few seconds
// whatever screen asks, and the log says it once. The spacing was kept for each screen: with the
// pointer on alternating monitors the tool was asked at every show.
TEST(DesktopWallpaperProvider, AToolThatKeepsFailingIsAskedAtMostOnceEveryFewSeconds) {
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });
    {
        Fixture f("GNOME", {}, true);
        f.tools.removeTools();
        const DesktopWallpaperProvider::ScreenMetrics screens[] = {{1512, 982, 1, "MONITOR-1"},
                                                                   {1512, 982, 1, "MONITOR-2"}};
        std::vector<double> askedAt;
        const double start = f.scheduler.now();
        for (int show = 0; show < 120; ++show) {  // a show every 0.5 s for a minute
            f.screen = screens[show % 2];
            const auto before = f.provider->lookupsStarted();
            const auto answer = f.answer();
            EXPECT_FALSE(answer.settled);
            if (f.provider->lookupsStarted() > before) {
                askedAt.push_back(f.scheduler.now() - start);
                EXPECT_TRUE(answer.image) << "the root window's picture stands in";
            }
            f.scheduler.advance(0.5);
        }
        ASSERT_EQ(askedAt.size(), 12u);
        for (std::size_t i = 1; i < askedAt.size(); ++i) {
            EXPECT_GE(askedAt[i] - askedAt[i - 1], 5) << "asked again at " << askedAt[i] << " s";
            EXPECT_LE(askedAt[i] - askedAt[i - 1], 10) << "asked again only at " << askedAt[i] << " s";
        }
    }
    Logger::shared().setSink(nullptr);
    EXPECT_EQ(logged.size(), 1u);
}

// Debian sets GNOME's picture to a background XML file listing one drawing at several sizes;
// it was handed to the decoder as it was, which cannot read it.
TEST(DesktopWallpaperProvider, AGnomeBackgroundFileIsFollowedToThePictureSizedForTheScreen) {
    Fixture f;
    const fs::path theme = f.tools.folder() / "desktop base";
    for (const char* size : {"1280x1024", "1920x1080", "1920x1200", "3840x2160"})
        fixtures::writeFile(theme / "wallpaper" / (std::string(size) + ".svg"), "<svg/>");
    fixtures::writeFile(theme / "desktop-background.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<background>
  <static>
    <duration>8640000.0</duration>
    <file>
      <size width="1280" height="1024">)" + (theme / "wallpaper/1280x1024.svg").string() + R"(</size>
      <size width="1920" height="1080">)" + (theme / "wallpaper/1920x1080.svg").string() + R"(</size>
      <size width="1920" height="1200">wallpaper/1920x1200.svg</size>
      <size width="3840" height="2160">)" + (theme / "wallpaper/3840x2160.svg").string() + R"(</size>
    </file>
  </static>
</background>
)");
    fixtures::writeFile(theme / "static.xml", "<background><static><file>" + (theme / "wallpaper/1920x1080.svg").string() +
                                                  "</file></static></background>");
    f.setPicture(fileUrl(theme / "desktop-background.xml"));
    struct {
        PlainScreen screen;
        fs::path picture;
        int maxPixelSize;
    } const cases[] = {
        {{1920, 1080, 1}, theme / "wallpaper/1920x1080.svg", 1920},
        {{1440, 900, 2}, theme / "wallpaper/1920x1200.svg", 2880},  // 2880 × 1800: 16:10, named relative to the file
        {{1280, 1024, 1}, theme / "wallpaper/1280x1024.svg", 1280},
        {{1920, 1080, 2}, theme / "wallpaper/3840x2160.svg", 3840},
    };
    for (const auto& c : cases) {
        f.screen = c.screen;
        const auto context = f.provider->lookUpWallpaperContext(f.screen);
        ASSERT_TRUE(context);
        EXPECT_EQ(context->source, c.picture.string());
        EXPECT_EQ(context->maxPixelSize, c.maxPixelSize);
    }
    f.setPicture(fileUrl(theme / "static.xml"));
    EXPECT_EQ(f.source(), (theme / "wallpaper/1920x1080.svg").string());
    fixtures::writeFile(theme / "static.xml", "<background><static><file>");
    EXPECT_EQ(f.source(), std::nullopt) << "a broken file names no picture";
}

// Under a dark scheme GNOME draws the dark picture only where it names a file; a dark picture
// naming a missing file gave the gradient though the light one exists.
TEST(DesktopWallpaperProvider, UnderADarkSchemeTheDarkPictureOnlyWhereItExists) {
    Fixture f;
    const fs::path light = f.tools.folder() / "light.png", dark = f.tools.folder() / "dark.png";
    const fs::path darkXml = f.tools.folder() / "dark.xml";
    for (const auto& file : {light, dark}) fixtures::writeFile(file, "picture");
    fixtures::writeFile(darkXml, "<background><static><file>" + dark.string() + "</file></static></background>");
    struct {
        const char* name;
        std::optional<std::string> scheme, darkPicture;  // none: the key is not set
        fs::path shown;
    } const cases[] = {
        {"dark scheme, dark picture", "prefer-dark", fileUrl(dark), dark},
        {"dark scheme, dark picture as a path", "prefer-dark", dark.string(), dark},
        {"dark scheme, dark background file", "prefer-dark", fileUrl(darkXml), dark},
        {"dark scheme, missing dark picture", "prefer-dark", fileUrl(f.tools.folder() / "gone.png"), light},
        {"dark scheme, empty dark picture", "prefer-dark", "", light},
        {"dark scheme, no dark key", "prefer-dark", std::nullopt, light},
        {"light scheme", "default", fileUrl(dark), light},
        {"no scheme key", std::nullopt, fileUrl(dark), light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.tools.clear();
        f.setPicture(fileUrl(light));
        if (c.scheme) f.tools.setGsettings("org.gnome.desktop.interface color-scheme", *c.scheme);
        if (c.darkPicture) f.tools.setGsettings("org.gnome.desktop.background picture-uri-dark", *c.darkPicture);
        EXPECT_EQ(f.source(), c.shown.string());
    }
}

// xfdesktop keeps a key for every output it has seen. The alphabetically first monitor's won, so
// a panel on a laptop's own screen (eDP-1) showed a picture set for an output gone since (DP-1).
TEST(DesktopWallpaperProvider, XfceGivesThePictureOfTheOutputThePanelIsOn) {
    Fixture f("XFCE");
    auto key = [](const std::string& monitor, bool workspace) {
        return "/backdrop/screen0/monitor" + monitor + (workspace ? "/workspace0/last-image" : "/last-image");
    };
    const std::map<std::string, std::string> values{
        {key("DP-1", true), "/p/stale DP-1.jpg"},         {key("eDP-1", true), "/p/laptop.jpg"},
        {key("HDMI-1", true), "/p/stale HDMI-1.jpg"},     {key("screen", true), "/p/screen.jpg"},
        {key("0", false), "/usr/share/debian default"},  {key("screen", false), "/p/screen profile.jpg"},
        {key("eDP-1", false), "/p/laptop profile.jpg"},  {key("DP-1-8", true), "/p/daisy-chained.jpg"}};
    struct {
        const char* name;
        std::string output;
        std::vector<std::string> listed;
        std::string shown;
    } const cases[] = {
        {"the output's workspace key among stale ones", "eDP-1",
         {key("DP-1", true), key("HDMI-1", true), key("eDP-1", true)}, "/p/laptop.jpg"},
        {"its workspace key before its profile key", "eDP-1", {key("eDP-1", false), key("eDP-1", true)},
         "/p/laptop.jpg"},
        {"its profile key before another output's workspace key", "eDP-1",
         {key("DP-1", true), key("eDP-1", false)}, "/p/laptop profile.jpg"},
        {"the user's profile key, not the one Debian ships", "screen", {key("0", false), key("screen", false)},
         "/p/screen profile.jpg"},
        {"a stale output before the one shown, by name", "screen", {key("HDMI-1", true), key("screen", true)},
         "/p/screen.jpg"},
        {"no key names the output: the first by name", "VGA-1", {key("HDMI-1", true), key("DP-1", true)},
         "/p/stale DP-1.jpg"},
        {"no key names the output: a workspace key first", "VGA-1", {key("0", false), key("HDMI-1", true)},
         "/p/stale HDMI-1.jpg"},
        {"an output without a name", "", {key("eDP-1", true), key("DP-1", true)}, "/p/stale DP-1.jpg"},
        {"not a monitor chained behind the output, listed after it", "DP-1", {key("DP-1", true), key("DP-1-8", true)},
         "/p/stale DP-1.jpg"},
        {"not a monitor chained behind the output, listed before it", "DP-1", {key("DP-1-8", true), key("DP-1", true)},
         "/p/stale DP-1.jpg"},
        {"the chained monitor's own", "DP-1-8", {key("DP-1", true), key("DP-1-8", true)}, "/p/daisy-chained.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string listing;
        for (const auto& line : c.listed) listing += line + "\n";
        f.tools.clear();
        f.tools.setXfconf(listing, values);
        f.screen.name = c.output;
        EXPECT_EQ(f.source(), c.shown);
    }
}

// Debian's Xfce profile names the first monitor's picture without a workspace; xfdesktop
// writes it under the monitor's name with one. Only the latter was read.
TEST(DesktopWallpaperProvider, XfceGivesTheFirstMonitorsLastImageWithOrWithoutAWorkspace) {
    Fixture f("XFCE");
    const std::string profile = "/backdrop/screen0/monitor0/last-image";
    const std::string written = "/backdrop/screen0/monitorVGA-1/workspace0/last-image";
    const std::map<std::string, std::string> values{
        {profile, "/usr/share/images/desktop-base/default"},
        {written, "/home/ann/Pictures/Lake.jpg"},
        {"/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "/home/ann/Pictures/Second.jpg"},
        {"/backdrop/screen0/monitorVGA-1/workspace1/last-image", "/home/ann/Pictures/Other workspace.jpg"}};
    struct {
        const char* name;
        std::string listing;
        std::optional<std::string> picture;
    } const cases[] = {
        {"the profile, without a workspace",
         "/backdrop/screen0/monitor0/image-path\n/backdrop/screen0/monitor0/image-style\n" + profile + "\n",
         "/usr/share/images/desktop-base/default"},
        {"written by xfdesktop, with one",
         "/backdrop/screen0/monitorVGA-1/workspace0/color-style\n" + written +
             "\n/backdrop/screen0/monitorVGA-1/workspace1/last-image\n",
         "/home/ann/Pictures/Lake.jpg"},
        {"both: the one xfdesktop wrote", profile + "\n" + written + "\n", "/home/ann/Pictures/Lake.jpg"},
        {"two monitors: the first by name",
         written + "\n/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n", "/home/ann/Pictures/Second.jpg"},
        {"no picture", "/backdrop/screen0/monitor0/image-style\n/backdrop/screen0/monitor0/last-image-x\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        f.tools.clear();
        f.tools.setXfconf(c.listing, values);
        EXPECT_EQ(f.source(), c.picture) << c.name;
    }
}

// KDE Plasma names its desktop's picture in its applets file: a picture, or a wallpaper
// package holding one picture at several sizes. Nothing was read there.
TEST(DesktopWallpaperProvider, KdePlasmaGivesThePictureItsAppletsFileNames) {
    Fixture f("KDE");
    const fs::path home = f.tools.folder() / "home";
    const fs::path package = f.tools.folder() / "wallpapers/Next";
    for (const char* name : {"1280x1024.png", "1920x1080.png", "5120x2880.png", "1920x1200.jpg"})
        fixtures::writeFile(package / "contents/images" / name, "picture");
    fixtures::writeFile(package / "contents/images_dark/1920x1080.png", "picture");
    fixtures::writeFile(package / "contents/screenshot.png", "picture");
    fixtures::writeFile(package / "metadata.json", "{}");
    const fs::path picture = home / "Pictures/Lake shore.jpg";
    fixtures::writeFile(picture, "picture");
    auto appletsrc = [](const std::string& image) {
        return "[Containments][2]\nactivityId=9d1e\nformfactor=0\nlastScreen=0\nplugin=org.kde.plasma.folder\n"
               "wallpaperplugin=org.kde.image\n\n[Containments][2][Wallpaper][org.kde.image][General]\nImage=" +
               image + "\n";
    };
    struct {
        const char* name;
        fs::path configHome;  // empty: ~/.config
        std::string image;
        PlainScreen screen;
        std::optional<fs::path> shown;
    } const cases[] = {
        {"a picture's file URL", {}, fileUrl(picture), {1920, 1080, 1}, picture},
        {"a picture's path, under XDG_CONFIG_HOME", f.tools.folder() / "config", picture.string(), {1920, 1080, 1},
         picture},
        {"a package's folder URL", {}, "file://" + package.string() + "/", {1920, 1080, 1},
         package / "contents/images/1920x1080.png"},
        {"a package on a 16:10 screen", {}, package.string(), {1440, 900, 2},
         package / "contents/images/1920x1200.jpg"},
        {"a package on a large screen", {}, package.string(), {2560, 1440, 2},
         package / "contents/images/5120x2880.png"},
        {"a package without images", {}, (f.tools.folder() / "wallpapers").string(), {1920, 1080, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home / ".config");
        fs::remove_all(f.tools.folder() / "config");
        fixtures::writeFile((c.configHome.empty() ? home / ".config" : c.configHome) /
                                "plasma-org.kde.plasma.desktop-appletsrc",
                            appletsrc(c.image));
        f.rebuild("KDE", c.configHome);
        f.screen = c.screen;
        EXPECT_EQ(f.source(), c.shown ? std::optional(c.shown->string()) : std::nullopt);
    }
    fs::remove_all(home / ".config");
    f.rebuild("KDE");
    EXPECT_EQ(f.source(), std::nullopt) << "without the file";
}

TEST(DesktopWallpaperProvider, CachesByPictureAndSizeAndDecodesAgainOnlyWhenNeeded) {
    Fixture f;
    f.setPicture("file:///pictures/one.png");
    EXPECT_EQ(f.cached(), std::nullopt);
    auto first = f.load();
    ASSERT_TRUE(first);
    EXPECT_EQ(f.decodes, (std::vector<std::pair<std::string, int>>{{"/pictures/one.png", 2880}}));
    EXPECT_TRUE(f.cached()->isSameAs(*first));
    f.screen = {1024, 640, 2};  // needs 2048: the larger cached picture serves, once found for this screen
    EXPECT_EQ(f.cached(), std::nullopt);
    EXPECT_TRUE(f.load()->isSameAs(*first));
    EXPECT_TRUE(f.cached()->isSameAs(*first));
    f.screen = {2048, 1152, 2};  // needs 4096: decoded again
    EXPECT_EQ(f.cached(), std::nullopt);
    f.load();
    EXPECT_EQ(f.decodes.back(), (std::pair<std::string, int>{"/pictures/one.png", 4096}));
    f.setPicture("file:///pictures/two.png");  // the desktop picture changed
    EXPECT_TRUE(f.cached()) << "the kept picture stays until the desktop is asked again";
    f.load();
    EXPECT_EQ(f.decodes.size(), 3u);
    EXPECT_EQ(f.decodes.back().first, "/pictures/two.png");
    ASSERT_TRUE(f.cached());
}

TEST(DesktopWallpaperProvider, AFailedDecodeIsTriedAgainAndNoPictureGivesNothing) {
    Fixture f;
    EXPECT_EQ(f.load(), std::nullopt);  // no setting and no root window
    EXPECT_TRUE(f.decodes.empty());
    f.setPicture("file:///broken.png");
    EXPECT_EQ(f.load(), std::nullopt);
    EXPECT_EQ(f.load(), std::nullopt);
    EXPECT_EQ(f.decodes.size(), 2u);
    EXPECT_EQ(f.cached(), std::nullopt);
}

// A slow decode of an older picture must not replace the newer one the desktop named since; each
// call is answered with what its own look found. Looks run one at a time.
TEST(DesktopWallpaperProvider, AnOlderDecodeDoesNotReplaceANewerAnswer) {
    Fixture f;
    f.setPicture("file:///new.png");
    f.screen.name = "HDMI-1";
    const auto newPicture = f.load();  // kept for another screen
    f.screen.name = "DP-1";
    ASSERT_TRUE(newPicture);

    f.scheduler.holdBackgroundWork(true);
    f.setPicture("file:///old.png");
    std::optional<DesktopWallpaperProvider::Answer> answers[2];
    f.provider->currentWallpaperImage(f.screen, [&](DesktopWallpaperProvider::Answer a) { answers[0] = a; });
    f.provider->currentWallpaperImage(f.screen, [&](DesktopWallpaperProvider::Answer a) { answers[1] = a; });
    ASSERT_EQ(f.scheduler.pendingBackgroundTasks(), 1u) << "one look at a time";
    ASSERT_TRUE(f.scheduler.runOneBackgroundTask());
    f.scheduler.drainMainQueue();
    ASSERT_EQ(f.scheduler.pendingBackgroundTasks(), 2u) << "the second look, and the old picture's decode";
    f.setPicture("file:///new.png");
    ASSERT_TRUE(f.scheduler.runOneBackgroundTask());  // the second look: new.png, decoded already
    f.scheduler.drainMainQueue();
    f.scheduler.holdBackgroundWork(false);
    EXPECT_TRUE(answers[1] && !answers[0]) << "the second call is answered first";
    f.scheduler.runUntilIdle();  // the old picture's decode ends last
    ASSERT_TRUE(answers[0] && answers[1]);
    ASSERT_TRUE(answers[0]->image && answers[1]->image);
    EXPECT_TRUE(answers[0]->settled && answers[1]->settled);
    EXPECT_EQ(f.decodes.back().first, "/old.png");
    EXPECT_FALSE(answers[0]->image->isSameAs(*newPicture)) << "the first call has what its own look found";
    EXPECT_TRUE(answers[1]->image->isSameAs(*newPicture));
    EXPECT_TRUE(f.cached()->isSameAs(*newPicture));
    EXPECT_EQ(f.provider->lookupsStarted(), 3u);
}
