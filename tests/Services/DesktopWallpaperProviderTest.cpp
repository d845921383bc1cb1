#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/DesktopWallpaperProvider.hpp"

using namespace tilio;

namespace {

class FakeCommands final : public CommandRunner {
public:
    std::map<std::string, std::string> outputs;  // "tool arg arg" → output; absent → status 1
    std::vector<std::string> calls;
    Result<CommandOutput> run(const std::string& tool, const std::vector<std::string>& arguments) override {
        std::string line = tool;
        for (const auto& a : arguments) line += " " + a;
        calls.push_back(line);
        auto it = outputs.find(line);
        if (it == outputs.end()) return CommandOutput{1, ""};
        return CommandOutput{0, it->second};
    }
};

struct Fixture {
    ManualScheduler scheduler;
    FakeCommands commands;
    DesktopWallpaperProvider::ScreenMetrics screen{1440, 900, 2};
    std::vector<std::pair<std::string, int>> decodes;
    DesktopWallpaperProvider provider{&scheduler, [this] {
        DesktopWallpaperProvider::Environment e;
        e.mainScreen = [this] { return std::optional(screen); };
        e.decode = [this](const std::string& source, int size) {
            decodes.emplace_back(source, size);
            return source.find("broken") != std::string::npos ? Image() : Image::filled(4, 3, 0xFF000000u + static_cast<std::uint32_t>(size));
        };
        e.commands = &commands;
        e.currentDesktop = "ubuntu:GNOME";
        return e;
    }()};

    void setPicture(const std::string& uri) {
        commands.outputs["gsettings get org.gnome.desktop.background picture-uri"] = "'" + uri + "'\n";
    }
    std::optional<Image> load() {
        std::optional<Image> result;
        provider.currentWallpaperImage([&](std::optional<Image> image) { result = image; });
        scheduler.runUntilIdle();
        return result;
    }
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

TEST(DesktopWallpaperProvider, ReadsEachDesktopsSettingThroughItsTool) {
    FakeCommands commands;
    commands.outputs["gsettings get org.gnome.desktop.background picture-uri"] = "'file:///usr/share/a%20b.png'\n";
    commands.outputs["gsettings get org.gnome.desktop.interface color-scheme"] = "'prefer-dark'\n";
    commands.outputs["gsettings get org.gnome.desktop.background picture-uri-dark"] = "'file:///usr/share/dark.jpg'\n";
    commands.outputs["gsettings get org.cinnamon.desktop.background picture-uri"] = "'file:///c.jpg'";
    commands.outputs["gsettings get org.mate.background picture-filename"] = "'/m.jpg'";
    commands.outputs["xfconf-query -c xfce4-desktop -l"] =
        "/backdrop/screen0/monitorVGA-1/workspace1/last-image\n/backdrop/screen0/monitorVGA-1/workspace0/last-image\n"
        "/backdrop/screen0/monitorVGA-1/workspace0/image-style\n";
    commands.outputs["xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitorVGA-1/workspace0/last-image"] = "/x.png\n";
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "ubuntu:GNOME"), "/usr/share/dark.jpg");
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "X-Cinnamon"), "/c.jpg");
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "MATE"), "/m.jpg");
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "XFCE"), "/x.png");
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "KDE"), std::nullopt);
    commands.outputs.erase("gsettings get org.gnome.desktop.interface color-scheme");
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "GNOME"), "/usr/share/a b.png");
    commands.outputs["gsettings get org.gnome.desktop.background picture-uri"] = "''\n";
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "GNOME"), std::nullopt);
    commands.outputs["gsettings get org.gnome.desktop.background picture-uri"] = "'https://example.invalid/a.png'\n";
    EXPECT_EQ(DesktopWallpaperProvider::pictureFromDesktopSettings(commands, "GNOME"), std::nullopt);
}

TEST(DesktopWallpaperProvider, CachesByPictureAndSizeAndDecodesAgainOnlyWhenNeeded) {
    Fixture f;
    f.setPicture("file:///pictures/one.png");
    EXPECT_EQ(f.provider.cachedWallpaperImage(), std::nullopt);
    auto first = f.load();
    ASSERT_TRUE(first);
    EXPECT_EQ(f.decodes, (std::vector<std::pair<std::string, int>>{{"/pictures/one.png", 2880}}));
    EXPECT_TRUE(f.provider.cachedWallpaperImage()->isSameAs(*first));
    f.screen = {1024, 640, 2};  // needs 2048: the larger cached picture serves
    EXPECT_TRUE(f.load()->isSameAs(*first));
    f.screen = {2048, 1152, 2};  // needs 4096: decoded again
    EXPECT_EQ(f.provider.cachedWallpaperImage(), std::nullopt);
    f.load();
    EXPECT_EQ(f.decodes.back(), (std::pair<std::string, int>{"/pictures/one.png", 4096}));
    f.setPicture("file:///pictures/two.png");  // the desktop picture changed
    EXPECT_EQ(f.provider.cachedWallpaperImage(), std::nullopt);
    f.load();
    EXPECT_EQ(f.decodes.size(), 3u);
    ASSERT_TRUE(f.provider.cachedWallpaperImage());
}

TEST(DesktopWallpaperProvider, AFailedDecodeIsTriedAgainAndNoPictureGivesNothing) {
    Fixture f;
    f.commands.outputs.clear();
    EXPECT_EQ(f.load(), std::nullopt);  // no setting and no root window
    EXPECT_TRUE(f.decodes.empty());
    f.setPicture("file:///broken.png");
    EXPECT_EQ(f.load(), std::nullopt);
    EXPECT_EQ(f.load(), std::nullopt);
    EXPECT_EQ(f.decodes.size(), 2u);
    EXPECT_EQ(f.provider.cachedWallpaperImage(), std::nullopt);
}

// A slow decode of an older picture must not replace the newer one.
TEST(DesktopWallpaperProvider, AnOvertakenLoadNeitherAnswersNorFillsTheCache) {
    Fixture f;
    f.scheduler.holdBackgroundWork(true);
    f.setPicture("file:///old.png");
    std::vector<std::optional<Image>> answers;
    f.provider.currentWallpaperImage([&](std::optional<Image> image) { answers.push_back(image); });
    f.setPicture("file:///new.png");
    f.provider.currentWallpaperImage([&](std::optional<Image> image) { answers.push_back(image); });
    ASSERT_EQ(f.scheduler.pendingBackgroundTasks(), 2u);
    f.scheduler.holdBackgroundWork(false);
    f.scheduler.runUntilIdle();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::nullopt);
    EXPECT_TRUE(answers[1]);
    EXPECT_TRUE(f.provider.cachedWallpaperImage()->isSameAs(*answers[1]));
}
