// The program under Xvfb on a GNOME desktop: the panel shows the picture the
// desktop's settings name, read with the desktop's own tool found on PATH.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "EndToEnd/SettledScreen.hpp"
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
// with its value, as set() last wrote them. Held, it lists them only once let go, or after the
// hold's length: by default 1 s, before the program's runner ends it at its 2 s deadline.
class XfceSettings {
public:
    XfceSettings(const fs::path& folder, const std::map<std::string, std::string>& values) : folder_(folder) {
        const std::string settings = "'" + (folder / "xfconf").string() + "'";
        const std::string held = "'" + heldFile().string() + "'";
        fixtures::writeExecutable(folder / "bin/xfconf-query",
                                  "#!/bin/sh\n[ \"$1 $2\" = '-c xfce4-desktop' ] || exit 1\n"
                                  "if [ \"$3\" = -l ]; then\n"
                                  "  [ -e " + held + " ] && timeout \"$(cat " + held + ")\" sh -c \"while [ -e " +
                                      held + " ]; do sleep 0.01; done\" >/dev/null 2>&1\n"
                                  "  exec cat " + settings + "/listing\n"
                                  "fi\n"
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
    void hold(double seconds = 1) { fixtures::writeFile(heldFile(), std::to_string(seconds)); }
    void letGo() { fs::remove(heldFile()); }

private:
    fs::path heldFile() const { return folder_ / "xfconf-held"; }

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

// The tiles stand out of a background of `colour`: most icon centres show something else.
bool tilesStandOut(const ProgramUnderXvfb& program, const QImage& screen, Qt::GlobalColor colour) {
    int tiles = 0;
    for (int slot = 0; slot < 35; ++slot) tiles += !isMostly(screen.pixelColor(program.tileIconCentre(slot)), colour);
    return tiles > 20;
}

// The desktop picture is the background style a new user has; set here so the tests do not lean on that.
void showDesktopPicture(const ProgramUnderXvfb& program) {
    UserDefaults(program.home().home / "Library/Preferences/com.brenvik.Tilio.plist")
        .set(backgroundKeys::style, std::string(rawValue(TilioBackgroundStyle::wallpaper)));
}

// Starts the program over the settings and waits for the panel to show `colour` as its
// background: the screen, or a null image (the test failed and the screen saved) when it did not.
QImage panelShowing(ProgramUnderXvfb& program, Qt::GlobalColor colour, const std::string& name) {
    showDesktopPicture(program);
    if (!program.start() || !program.waitForPanelShown() ||
        !ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage().size() >= 35; }, 20)) {
        ADD_FAILURE() << "the panel did not show the applications";
        return {};
    }
    const QImage shown = program.settledScreenshot([&](const QImage& screen) {
        return tilesStandOut(program, screen, colour) && isMostly(backgroundSeenOn(screen), colour);
    });
    const QImage last = shown.isNull() ? program.screenshot() : shown;
    const QString saved = ProgramUnderXvfb::save(last, name);
    if (shown.isNull())
        ADD_FAILURE() << "the panel's background is " << backgroundSeenOn(last).name().toStdString()
                      << ", not the desktop picture (" << saved.toStdString() << ")";
    return shown;
}

// More than half the pixels of `patch` are mostly `colour`.
bool patchIsMostly(const QImage& patch, Qt::GlobalColor colour) {
    int of = 0;
    for (int y = 0; y < patch.height(); ++y)
        for (int x = 0; x < patch.width(); ++x) of += isMostly(patch.pixelColor(x, y), colour);
    return of * 2 > patch.width() * patch.height();
}

QColor meanColour(const QImage& patch) {
    long long red = 0, green = 0, blue = 0;
    const long long pixels = std::max(1LL, static_cast<long long>(patch.width()) * patch.height());
    for (int y = 0; y < patch.height(); ++y)
        for (int x = 0; x < patch.width(); ++x) {
            const QRgb p = patch.pixel(x, y);
            red += qRed(p), green += qGreen(p), blue += qBlue(p);
        }
    return QColor(int(red / pixels), int(green / pixels), int(blue / pixels));
}

// The colour past the grey all three channels share.
std::array<double, 3> hueOf(const QColor& c) {
    const int grey = std::min({c.red(), c.green(), c.blue()});
    return {double(c.red() - grey), double(c.green() - grey), double(c.blue() - grey)};
}

// The dark grey gradient, or a picture barely drawn.
bool isGrey(const QColor& seen) {
    const auto hue = hueOf(seen);
    return std::hypot(hue[0], hue[1], hue[2]) <= 24;
}

// Neither the dark grey gradient nor a blend of it with `colour` would show `seen`: its hue
// points away from `colour`'s.
bool leansAwayFrom(const QColor& seen, Qt::GlobalColor colour) {
    if (isGrey(seen)) return false;
    const auto a = hueOf(seen), b = hueOf(QColor(colour));
    const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
                          (std::hypot(a[0], a[1], a[2]) * std::hypot(b[0], b[1], b[2]));
    return cosine < 0.9;
}

// One show of the panel watched frame by frame, from before what summons it until stop(): a small
// patch of its monitor's background, captured as fast as the X server answers, with whether the
// panel had drawn there, and the first frame it drew, captured whole.
class ShowWatch {
public:
    struct Sample {
        QImage patch;
        bool drawn = false;  // the panel was mapped over the patch and every pixel of it had changed
    };

    ShowWatch(const ProgramUnderXvfb& program, QRect patch, QRect monitor)
        : samples_{{program.screenshot(patch), false}},
          thread_([this, &program, patch, monitor] { watch(program, patch, monitor); }) {}
    ~ShowWatch() { stop(); }
    ShowWatch(const ShowWatch&) = delete;
    ShowWatch& operator=(const ShowWatch&) = delete;

    int drawnSamples() const { return drawn_; }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // After stop().
    const std::vector<Sample>& samples() const { return samples_; }
    const QImage& firstFrame() const { return firstFrame_; }  // the monitor; null when the panel never drew

private:
    // The first sample, taken before the show, is what the panel draws over.
    void watch(const ProgramUnderXvfb& program, QRect patch, QRect monitor) {
        const QImage before = samples_.front().patch;
        if (before.isNull()) return;
        while (!stopping_) {
            const auto frames = program.windowFrames("Tilio");
            const bool mapped = std::any_of(frames.begin(), frames.end(), [&](QRect f) { return f.contains(patch); });
            QImage seen = program.screenshot(patch);
            if (seen.isNull()) continue;
            bool changed = true;
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < seen.width(); ++x) changed = changed && seen.pixel(x, y) != before.pixel(x, y);
            const bool drawn = mapped && changed;
            if (drawn && firstFrame_.isNull()) firstFrame_ = program.screenshot(monitor);
            samples_.push_back({std::move(seen), drawn});
            drawn_ += drawn;
        }
    }

    std::vector<Sample> samples_;
    QImage firstFrame_;
    std::atomic<int> drawn_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

// The colours of `samples` in the order they came, each with how many samples in a row showed it.
std::string coloursInOrder(const std::vector<ShowWatch::Sample>& samples) {
    std::vector<std::pair<QColor, int>> runs;
    for (const auto& sample : samples) {
        const QColor colour = meanColour(sample.patch);
        if (!runs.empty() && runs.back().first == colour) ++runs.back().second;
        else runs.emplace_back(colour, 1);
    }
    std::string text;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == 16) return text + ", …";
        text += (i ? ", " : "") + runs[i].first.name().toStdString() + " ×" + std::to_string(runs[i].second);
    }
    return text;
}

// The picture xfdesktop shows on the output of a one-monitor Xvfb screen.
constexpr const char* outputPictureProperty = "/backdrop/screen0/monitorscreen/workspace0/last-image";
// Longer than the program's 2 s deadline for a tool, whatever the machine's load: the look is cut.
constexpr double heldPastTheDeadline = 30;
// What the panel's background layer logs when a look cut short answers.
constexpr const char* cutAnswerLine = "A look cut short answered";

// Where the panel shows its background beside the grid, halfway down, as backgroundSeenOn reads it.
QRect besideTheGrid(const ProgramUnderXvfb& program) { return QRect(11, program.screenHeight() / 2 - 1, 3, 3); }

bool waitForCutAnswer(const ProgramUnderXvfb& program) {
    return ProgramUnderXvfb::waitUntil([&] { return program.programLog().find(cutAnswerLine) != std::string::npos; },
                                       60);
}

// Types a letter into the panel's search and waits until the grid is drawn otherwise: every change
// the program asked to draw before it took the key is on the screen then.
bool redrawnAfterTyping(ProgramUnderXvfb& program) {
    const QRect grid = QRect(program.tileIconCentre(0), program.tileIconCentre(34)).adjusted(-40, -40, 40, 40);
    const QImage before = program.screenshot(grid);
    if (before.isNull() || !program.type("q")) return false;
    return ProgramUnderXvfb::waitUntil(
        [&] {
            const QRect changed = SettledScreen::difference(before, program.screenshot(grid));
            return changed.width() > SettledScreen::caretWidth || changed.height() > SettledScreen::caretHeight;
        },
        60);
}

// Xfce names a green picture for the output and the root window holds blue, as on desktops that
// draw their picture there.
struct GreenNamedBlueRoot {
    fixtures::TemporaryFolder folder{"tilio-desktop-picture"};
    XfceSettings settings{folder.path(),
                          {{outputPictureProperty, pictureFile(folder.path(), "green", Qt::green).string()}}};
    ProgramUnderXvfb program{{.folderPrefix = "tilio-desktop-picture-end-to-end"}};

    bool ready() { return program.serverRunning() && program.setRootPicture(Qt::blue); }
};

std::string seenInOrder(const ShowWatch& watch, const std::string& firstFrameName) {
    const QString firstFrame = watch.firstFrame().isNull() ? QString("none drawn")
                                                           : ProgramUnderXvfb::save(watch.firstFrame(), firstFrameName);
    return "seen beside the grid, in order: " + coloursInOrder(watch.samples()) + " (first frame: " +
           firstFrame.toStdString() + ")";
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

    // The second monitor's picture changes while the panel is shown, and xfconfd has not written its
    // file yet (it does seconds later); Settings lets the panel go, and the next panel asks.
    settings.set(key(2), pictureFile(folder.path(), "changed", Qt::blue).string());
    ASSERT_TRUE(program.key("ctrl+comma"));
    ASSERT_TRUE(program.waitForPanelHidden());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.windowShown("Tilio Settings"); }));
    showOnSecondMonitor(Qt::blue, "desktop-picture-monitors-3-changed");
}

// Shown on the other monitor, the panel's first frames carried the picture of the monitor it was
// shown on before, for as long as the desktop's tool took to answer: each show is watched frame by
// frame while the tool is held, and lets the panel settle once the tool is let go.
TEST(DesktopPictureEndToEnd, EachShowCarriesItsMonitorsPictureFromItsFirstFrame) {
    const ProgramUnderXvfb::Options options{.folderPrefix = "tilio-desktop-picture-end-to-end", .monitors = 2};
    if (auto missing = ProgramUnderXvfb::missingTools(options); !missing.empty()) GTEST_SKIP() << missing;
    fixtures::TemporaryFolder folder("tilio-desktop-picture");
    const Qt::GlobalColor pictures[] = {Qt::red, Qt::yellow};
    const auto key = [](int monitor) {
        return "/backdrop/screen0/monitorMONITOR-" + std::to_string(monitor + 1) + "/workspace0/last-image";
    };
    XfceSettings settings(folder.path(), {{key(0), pictureFile(folder.path(), "first", pictures[0]).string()},
                                          {key(1), pictureFile(folder.path(), "second", pictures[1]).string()}});
    ProgramUnderXvfb program(options);
    ASSERT_TRUE(program.serverRunning()) << "the X server runs with two monitors";
    showDesktopPicture(program);

    std::set<int> shownOn;
    int shows = 0;
    // Summons the panel on `monitor` (under the pointer) and watches it until it settled on the monitor's
    // picture; a held tool is let go once the panel drew a few hundred samples.
    auto show = [&](int monitor, const std::function<bool()>& summon) {
        const int number = ++shows;
        const bool seenBefore = !shownOn.insert(monitor).second;
        const std::string which = "show " + std::to_string(number) + " on monitor " + std::to_string(monitor + 1) +
                                  (seenBefore ? ", shown on before" : ", never shown on before");
        SCOPED_TRACE(which);
        const Qt::GlobalColor own = pictures[monitor], other = pictures[1 - monitor];
        const QRect monitorFrame = program.monitorFrame(monitor);
        const QPoint besideGrid = monitorFrame.topLeft() + QPoint(12, program.screenHeight() / 2);
        EXPECT_TRUE(program.moveTo(monitorFrame.center()));

        ShowWatch watch(program, QRect(besideGrid - QPoint(1, 1), QSize(3, 3)), monitorFrame);
        EXPECT_TRUE(summon());
        EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return watch.drawnSamples() >= 300; }, 30))
            << "the panel drew nothing beside the grid";
        settings.letGo();
        const QImage settled = program.settledScreenshot(
            [&](const QImage& screen) {
                return ProgramUnderXvfb::showsTiles(screen.copy(monitorFrame)) &&
                       isMostly(screen.pixelColor(besideGrid), own);
            },
            20);
        watch.stop();

        const auto& samples = watch.samples();
        const QString firstFrame =
            watch.firstFrame().isNull()
                ? QString("none drawn")
                : ProgramUnderXvfb::save(watch.firstFrame(),
                                         "desktop-picture-monitors-first-frame-" + std::to_string(number));
        const std::string seen = "seen beside the grid, in order: " + coloursInOrder(samples) + " (first frame: " +
                                 firstFrame.toStdString() + ")";
        if (settled.isNull())
            ADD_FAILURE() << "the panel did not settle on its monitor's picture, " << QColor(own).name().toStdString()
                          << " darkened; " << seen;

        const auto carriesOther = [&](const auto& sample) { return patchIsMostly(sample.patch, other); };
        const auto ofOther = std::count_if(samples.begin(), samples.end(), carriesOther);
        const auto firstOfOther = std::find_if(samples.begin(), samples.end(), carriesOther);
        EXPECT_EQ(ofOther, 0) << ofOther << " of " << samples.size() << " samples carry monitor " << (1 - monitor) + 1
                              << "'s picture (" << meanColour(firstOfOther->patch).name().toStdString() << "); "
                              << seen;

        const auto firstDrawn =
            std::find_if(samples.begin(), samples.end(), [](const auto& sample) { return sample.drawn; });
        if (firstDrawn == samples.end()) return;
        if (seenBefore) {
            // Its picture is known: it is there from the first frame on, no gradient before it.
            const auto notOwn = std::find_if(firstDrawn, samples.end(), [&](const auto& sample) {
                return sample.drawn && !patchIsMostly(sample.patch, own);
            });
            EXPECT_TRUE(notOwn == samples.end())
                << (notOwn == firstDrawn ? "the first frame" : "a frame after the first") << " shows "
                << meanColour(notOwn->patch).name().toStdString() << ", not the monitor's own picture; " << seen;
        } else {
            // Until its look answers, the gradient stands in.
            const auto neither = std::find_if(firstDrawn, samples.end(), [&](const auto& sample) {
                return sample.drawn && leansAwayFrom(meanColour(sample.patch), own);
            });
            EXPECT_TRUE(neither == samples.end())
                << "a frame shows " << meanColour(neither->patch).name().toStdString()
                << ", neither the gradient nor the monitor's own picture; " << seen;
        }
    };
    auto summonWithToolHeld = [&] {
        settings.hold();
        return program.key("F4");
    };
    auto dismissed = [&] { return program.key("Escape") && program.waitForPanelHidden(); };

    show(0, [&] { return program.start(); });
    ASSERT_TRUE(dismissed());
    show(1, summonWithToolHeld);
    ASSERT_TRUE(dismissed());
    show(0, summonWithToolHeld);
    ASSERT_TRUE(dismissed());
    show(1, summonWithToolHeld);
}

// Xfce names green for the output and the root window holds blue, as on desktops that draw their
// picture there. A panel built anew showed the green kept from the desktop's last full answer, then,
// once its own look was cut at the tool's deadline, the root window's blue in its place.
TEST(DesktopPictureEndToEnd, ALookCutAtTheDeadlineLeavesThePictureTheDesktopLastAnsweredInFull) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    GreenNamedBlueRoot desktop;
    ASSERT_TRUE(desktop.ready());
    XfceSettings& settings = desktop.settings;
    ProgramUnderXvfb& program = desktop.program;
    ASSERT_FALSE(panelShowing(program, Qt::green, "desktop-picture-cut-1-answered").isNull());

    // Settings lets the panel go: the next one is built anew and asks the desktop again.
    ASSERT_TRUE(program.key("ctrl+comma"));
    ASSERT_TRUE(program.waitForPanelHidden(60));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.windowShown("Tilio Settings"); }, 60));
    // On a loaded machine a close asked for as the window comes up can go unheeded: asked until it goes.
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
        [&] {
            if (!program.windowShown("Tilio Settings")) return true;
            program.closeWindow("Tilio Settings");
            return false;
        },
        60))
        << "the settings window closed";

    settings.hold(heldPastTheDeadline);
    ShowWatch watch(program, besideTheGrid(program), program.monitorFrame(0));
    ASSERT_TRUE(program.key("F4"));
    const bool cut = waitForCutAnswer(program);
    const bool redrawn = cut && redrawnAfterTyping(program);
    const QString after = ProgramUnderXvfb::save(program.screenshot(), "desktop-picture-cut-3-after-the-cut");
    settings.letGo();
    watch.stop();

    const std::string seen = seenInOrder(watch, "desktop-picture-cut-2-first-frame") + "; after the cut: " +
                             after.toStdString();
    ASSERT_TRUE(cut) << "no look of the panel was cut short; " << seen;
    EXPECT_NE(program.programLog().find("xfconf-query was ended"), std::string::npos)
        << "the program's runner ended the held tool at its deadline";
    ASSERT_TRUE(redrawn) << "a key typed after the cut answer changed nothing on the screen; " << seen;

    const auto& samples = watch.samples();
    const auto blue = std::find_if(samples.begin(), samples.end(),
                                   [](const auto& sample) { return patchIsMostly(sample.patch, Qt::blue); });
    EXPECT_TRUE(blue == samples.end()) << "a frame shows the root window's picture, "
                                       << meanColour(blue->patch).name().toStdString() << "; " << seen;
    const auto firstDrawn =
        std::find_if(samples.begin(), samples.end(), [](const auto& sample) { return sample.drawn; });
    ASSERT_TRUE(firstDrawn != samples.end()) << "the panel drew nothing beside the grid; " << seen;
    const auto notGreen = std::find_if(firstDrawn, samples.end(), [](const auto& sample) {
        return sample.drawn && !patchIsMostly(sample.patch, Qt::green);
    });
    EXPECT_TRUE(notGreen == samples.end())
        << (notGreen == firstDrawn ? "the first frame" : "a frame after the first") << " shows "
        << meanColour(notGreen->patch).name().toStdString() << ", not the picture the desktop answered; " << seen;
}

// With no full answer kept, a first show whose look is cut at the deadline: the gradient, then the
// root window's picture stands in.
TEST(DesktopPictureEndToEnd, WithNothingKeptTheRootWindowsPictureStandsInForALookCutAtTheDeadline) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    GreenNamedBlueRoot desktop;
    ASSERT_TRUE(desktop.ready());
    XfceSettings& settings = desktop.settings;
    ProgramUnderXvfb& program = desktop.program;
    showDesktopPicture(program);

    settings.hold(heldPastTheDeadline);
    ShowWatch watch(program, besideTheGrid(program), program.monitorFrame(0));
    ASSERT_TRUE(program.start());
    const bool cut = waitForCutAnswer(program);
    const QImage standIn = cut ? program.settledScreenshot(
                                     [&](const QImage& screen) {
                                         return tilesStandOut(program, screen, Qt::blue) &&
                                                isMostly(backgroundSeenOn(screen), Qt::blue);
                                     },
                                     60)
                               : QImage();
    const QString after = ProgramUnderXvfb::save(standIn.isNull() ? program.screenshot() : standIn,
                                                 "desktop-picture-cut-nothing-kept-2-after-the-cut");
    settings.letGo();
    watch.stop();

    const std::string seen = seenInOrder(watch, "desktop-picture-cut-nothing-kept-1-first-frame") +
                             "; after the cut: " + after.toStdString();
    ASSERT_TRUE(cut) << "the panel's look was not cut short; " << seen;
    EXPECT_FALSE(standIn.isNull()) << "the root window's picture did not stand in after the cut; " << seen;

    const auto& samples = watch.samples();
    const auto firstDrawn =
        std::find_if(samples.begin(), samples.end(), [](const auto& sample) { return sample.drawn; });
    ASSERT_TRUE(firstDrawn != samples.end()) << "the panel drew nothing beside the grid; " << seen;
    EXPECT_TRUE(isGrey(meanColour(firstDrawn->patch)))
        << "the first frame shows " << meanColour(firstDrawn->patch).name().toStdString() << ", not the gradient; "
        << seen;
    // The gradient, then the root window's picture for good: nothing else, nothing in between.
    bool standingIn = false;
    for (auto sample = firstDrawn; sample != samples.end(); ++sample) {
        if (!sample->drawn) continue;
        const bool grey = isGrey(meanColour(sample->patch)), blue = patchIsMostly(sample->patch, Qt::blue);
        if ((grey && !standingIn) || blue) {
            standingIn = blue;
            continue;
        }
        ADD_FAILURE() << "a frame shows " << meanColour(sample->patch).name().toStdString()
                      << (grey ? ", the gradient after the root window's picture; " : ", neither the gradient nor "
                                                                                      "the root window's picture; ")
                      << seen;
        break;
    }
}
