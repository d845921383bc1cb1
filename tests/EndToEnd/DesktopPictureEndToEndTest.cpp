// The program under Xvfb on a GNOME desktop: the panel shows the picture the
// desktop's settings name, read with the desktop's own tool found on PATH.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Models/TilioBackgroundStyle.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/UserDefaults.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;
namespace fs = std::filesystem;

namespace {

// A GNOME session's gsettings, first on PATH: it answers the desktop picture with `uri`
// and logs each call.
class GnomeSettings {
public:
    explicit GnomeSettings(const fs::path& folder, const std::string& uri) : folder_(folder) {
        fixtures::writeExecutable(folder / "bin/gsettings",
                                  "#!/bin/sh\necho \"$*\" >> '" + calls().string() +
                                      "'\nif [ \"$*\" = 'get org.gnome.desktop.background picture-uri' ]; then\n"
                                      "  echo \"'" + uri + "'\"\n  exit 0\nfi\nexit 1\n");
        environment_.set("XDG_CURRENT_DESKTOP", "GNOME")
            .set("PATH", (folder / "bin").string() + ":" + std::getenv("PATH"));
    }
    fs::path calls() const { return folder_ / "gsettings-calls"; }

private:
    fs::path folder_;
    fixtures::ScopedEnvironment environment_;
};

// An Xfce session's xfconf-query, first on PATH: it lists `values`' properties and answers each
// with its value, as set() last wrote them.
class XfceSettings {
public:
    XfceSettings(const fs::path& folder, const std::map<std::string, std::string>& values) : folder_(folder) {
        const std::string settings = "'" + (folder / "xfconf").string() + "'";
        fixtures::writeExecutable(folder / "bin/xfconf-query",
                                  "#!/bin/sh\n[ \"$1 $2\" = '-c xfce4-desktop' ] || exit 1\n"
                                  "[ \"$3\" = -l ] && exec cat " + settings + "/listing\n"
                                  "[ \"$3\" = -p ] && [ -f " + settings + "\"$4\" ] && exec cat " + settings + "\"$4\"\n"
                                  "exit 1\n");
        std::string listing;
        for (const auto& [property, value] : values) {
            listing += property + "\n";
            set(property, value);
        }
        fixtures::writeFile(folder / "xfconf/listing", listing);
        environment_.set("XDG_CURRENT_DESKTOP", "XFCE")
            .unset("XDG_CONFIG_HOME")
            .set("PATH", (folder / "bin").string() + ":" + std::getenv("PATH"));
    }
    void set(const std::string& property, const std::string& value) {
        fixtures::writeFile(folder_ / ("xfconf" + property), value + "\n");
    }
    // What xfconfd does on a change: it writes the channel's file in `home` anew.
    static void written(const fs::path& home) {
        const fs::path file = home / ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml";
        static int writes = 0;
        fixtures::writeFile(file.string() + ".new", "<channel name=\"xfce4-desktop\"/><!-- " + std::to_string(++writes) + " -->");
        fs::rename(file.string() + ".new", file);
    }

private:
    fs::path folder_;
    fixtures::ScopedEnvironment environment_;
};

fs::path pictureFile(const fs::path& folder, const std::string& name, Qt::GlobalColor colour) {
    const fs::path file = folder / "Pictures" / (name + ".png");
    fs::create_directories(file.parent_path());
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(colour);
    image.save(QString::fromStdString(file.string()));
    return file;
}

// Where the panel shows its background and nothing over it: beside the grid, halfway down.
QColor backgroundSeenOn(const QImage& screen) { return screen.pixelColor(12, screen.height() / 2); }

bool isMostly(const QColor& seen, Qt::GlobalColor colour) {
    const QColor wanted(colour);
    auto near = [](int a, int b) { return a > 80 ? b > 80 : b < 50; };
    return near(wanted.red(), seen.red()) && near(wanted.green(), seen.green()) && near(wanted.blue(), seen.blue());
}

// Starts the program over the settings and waits for the panel to show `colour` as its
// background: the screen, or a null image (the test failed and the screen saved) when it did not.
QImage panelShowing(ProgramUnderXvfb& program, Qt::GlobalColor colour, const std::string& name) {
    // The desktop picture is the background style a new user has; set here so the test does not lean on that.
    UserDefaults(program.home().home / "Library/Preferences/com.brenvik.Tilio.plist")
        .set(backgroundKeys::style, std::string(rawValue(TilioBackgroundStyle::wallpaper)));
    if (!program.start() || !program.waitForPanelShown() ||
        !ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage().size() >= 35; }, 20)) {
        ADD_FAILURE() << "the panel did not show the applications";
        return {};
    }
    // The tiles stand out of the picture: most icon centres show something else.
    auto showsTiles = [&](const QImage& screen) {
        int tiles = 0;
        for (int slot = 0; slot < 35; ++slot)
            tiles += !isMostly(screen.pixelColor(program.tileIconCentre(slot)), colour);
        return tiles > 20;
    };
    const QImage shown = program.settledScreenshot(
        [&](const QImage& screen) { return showsTiles(screen) && isMostly(backgroundSeenOn(screen), colour); });
    const QImage last = shown.isNull() ? program.screenshot() : shown;
    const QString saved = ProgramUnderXvfb::save(last, name);
    if (shown.isNull())
        ADD_FAILURE() << "the panel's background is " << backgroundSeenOn(last).name().toStdString()
                      << ", not the desktop picture (" << saved.toStdString() << ")";
    return shown;
}

}  // namespace

// The command runner looked for a bare "gsettings" in the working folder: the panel showed
// its dark gradient over a GNOME desktop whose picture gsettings on PATH names.
TEST(DesktopPictureEndToEnd, ThePanelShowsThePictureGnomesSettingsName) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    fixtures::TemporaryFolder folder("tilio-desktop-picture");
    const fs::path picture = folder / "Pictures/Red dawn.png";
    fs::create_directories(picture.parent_path());
    QImage red(320, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));
    const GnomeSettings settings(folder.path(), Url::fileUrl(picture, false));

    ProgramUnderXvfb program({.folderPrefix = "tilio-desktop-picture-end-to-end"});
    EXPECT_FALSE(panelShowing(program, Qt::red, "desktop-picture-gnome").isNull());
    EXPECT_NE(fixtures::readFile(settings.calls()).find("get org.gnome.desktop.background picture-uri\n"),
              std::string::npos)
        << "gsettings was not asked";
}

// Debian's GNOME picture is a background file listing one drawing at several sizes: the
// panel shows the drawing listed at the size closest to the screen.
TEST(DesktopPictureEndToEnd, ThePanelShowsTheDrawingAGnomeBackgroundFileListsForTheScreen) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    fixtures::TemporaryFolder folder("tilio-desktop-picture");
    const fs::path theme = folder / "desktop-base";
    // Drawings declaring a small size, as Debian's do; the panel's screen is 1512 × 982.
    const struct {
        const char* size;
        const char* fill;
    } drawings[] = {{"1280x1024", "#0000ff"}, {"1920x1200", "#00ff00"}, {"1920x1080", "#ff0000"}};
    std::string entries;
    for (const auto& drawing : drawings) {
        const fs::path file = theme / "wallpaper" / (std::string(drawing.size) + ".svg");
        const std::string size(drawing.size);
        fixtures::writeFile(file, "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='20' viewBox='0 0 32 20'>"
                                  "<rect width='32' height='20' fill='" + std::string(drawing.fill) + "'/></svg>");
        entries += "<size width='" + size.substr(0, size.find('x')) + "' height='" + size.substr(size.find('x') + 1) +
                   "'>" + file.string() + "</size>\n";
    }
    fixtures::writeFile(theme / "desktop-background.xml", "<?xml version='1.0' encoding='UTF-8'?>\n<background>\n"
                                                          "<static><duration>8640000.0</duration><file>\n" + entries +
                                                          "</file></static>\n</background>\n");
    const GnomeSettings settings(folder.path(), Url::fileUrl(theme / "desktop-background.xml", false));

    ProgramUnderXvfb program({.folderPrefix = "tilio-desktop-picture-end-to-end"});
    EXPECT_FALSE(panelShowing(program, Qt::green, "desktop-picture-gnome-background-file").isNull());
}

// xfdesktop keeps a picture for every output it has seen: the alphabetically first was shown,
// an output no longer connected (DP-1) or the picture Debian's profile ships (monitor0), not
// the one on the X server's output the panel is on ("screen" under Xvfb).
TEST(DesktopPictureEndToEnd, ThePanelShowsThePictureXfceSetsForItsOutput) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    const struct {
        const char* name;
        const char* other;
        const char* property;
    } cases[] = {{"workspace-keys", "DP-1", "/workspace0/last-image"}, {"profile-keys", "0", "/last-image"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder folder("tilio-desktop-picture");
        const fs::path other = pictureFile(folder.path(), "other", Qt::red);
        const fs::path shown = pictureFile(folder.path(), "shown", Qt::yellow);
        const XfceSettings settings(folder.path(),
                                    {{std::string("/backdrop/screen0/monitor") + c.other + c.property, other.string()},
                                     {std::string("/backdrop/screen0/monitorscreen") + c.property, shown.string()}});
        ProgramUnderXvfb program({.folderPrefix = "tilio-desktop-picture-end-to-end"});
        EXPECT_FALSE(panelShowing(program, Qt::yellow, std::string("desktop-picture-xfce-") + c.name).isNull());
    }
}

// Each monitor with its own picture: the panel's first show on the second monitor carried the
// first monitor's picture, and a panel built anew after the picture changed showed the old one,
// dropping what its own look found; each showed right only one show later.
TEST(DesktopPictureEndToEnd, EachShowCarriesThePictureItsOwnLookFindsForItsMonitor) {
    const ProgramUnderXvfb::Options options{.folderPrefix = "tilio-desktop-picture-end-to-end", .monitors = 2};
    if (auto missing = ProgramUnderXvfb::missingTools(options); !missing.empty()) GTEST_SKIP() << missing;
    fixtures::TemporaryFolder folder("tilio-desktop-picture");
    const auto key = [](int monitor) {
        return "/backdrop/screen0/monitorMONITOR-" + std::to_string(monitor) + "/workspace0/last-image";
    };
    XfceSettings settings(folder.path(), {{key(1), pictureFile(folder.path(), "first", Qt::red).string()},
                                          {key(2), pictureFile(folder.path(), "second", Qt::yellow).string()}});
    ProgramUnderXvfb program(options);
    ASSERT_TRUE(program.serverRunning()) << "the X server runs with two monitors";
    // The panel shows on the monitor under the pointer.
    ASSERT_TRUE(program.moveTo(program.monitorFrame(0).center()));
    ASSERT_FALSE(panelShowing(program, Qt::red, "desktop-picture-monitors-1-first").isNull());

    // Where the second monitor shows the background and nothing over it.
    const QPoint besideGrid = program.monitorFrame(1).topLeft() + QPoint(12, program.screenHeight() / 2);
    auto showOnSecondMonitor = [&](Qt::GlobalColor colour, const std::string& name) {
        EXPECT_TRUE(program.moveTo(program.monitorFrame(1).center()));
        EXPECT_TRUE(program.key("F4"));
        EXPECT_TRUE(program.waitForPanelShown());
        const QImage shown = program.settledScreenshot([&](const QImage& screen) {
            return ProgramUnderXvfb::showsTiles(screen.copy(program.monitorFrame(1))) &&
                   isMostly(screen.pixelColor(besideGrid), colour);
        });
        const QImage last = shown.isNull() ? program.screenshot() : shown;
        const QString saved = ProgramUnderXvfb::save(last, name);
        EXPECT_FALSE(shown.isNull()) << "the second monitor shows " << last.pixelColor(besideGrid).name().toStdString()
                                     << " beside the grid (" << saved.toStdString() << ")";
    };
    ASSERT_TRUE(program.key("Escape"));
    ASSERT_TRUE(program.waitForPanelHidden());
    showOnSecondMonitor(Qt::yellow, "desktop-picture-monitors-2-second");

    // The second monitor's picture changes while the panel is shown; Settings lets the panel go.
    settings.set(key(2), pictureFile(folder.path(), "changed", Qt::blue).string());
    XfceSettings::written(program.home().home);
    ASSERT_TRUE(program.key("ctrl+comma"));
    ASSERT_TRUE(program.waitForPanelHidden());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.windowShown("Tilio Settings"); }));
    showOnSecondMonitor(Qt::blue, "desktop-picture-monitors-3-changed");
}
