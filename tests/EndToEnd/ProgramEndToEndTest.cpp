#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSet>
#include <QtEndian>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "App/TilioPanelMotion.hpp"
#include "PlatformX11/XvfbSession.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

std::filesystem::path buildFolder() {
    const char* build = std::getenv("TILIO_BUILD_DIR");
    return build ? build : TILIO_BUILD_DIR;
}

// Runs `arguments` with the test's environment and returns its process id, output discarded.
pid_t start(const std::vector<std::string>& arguments) { return spawnQuietly(arguments); }

int waitForExit(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -2;
}

// Polls `condition` every 50 ms for at most `seconds`.
bool eventually(const std::function<bool()>& condition, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

bool panelIsVisible() { return runQuietly({"xdotool", "search", "--onlyvisible", "--name", "^Tilio$"}) == 0; }

// The whole screen through xwd (32 bits a pixel, as Xvfb stores it).
QImage screenshot(const std::filesystem::path& folder) {
    const auto file = folder / "screen.xwd";
    if (runQuietly({"xwd", "-root", "-silent", "-out", file.string()}) != 0) return {};
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = in.readAll();
    if (data.size() < 100) return {};
    auto field = [&](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qsizetype offset = qsizetype(headerSize) + qsizetype(colours) * 12;
    if (bitsPerPixel != 32 || data.size() < offset + qsizetype(bytesPerLine) * height) return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const uchar* row = reinterpret_cast<const uchar*>(data.constData() + offset + qsizetype(y) * bytesPerLine);
        auto* out = reinterpret_cast<quint32*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x)
            out[x] = 0xFF000000 | (byteOrder == 0 ? qFromLittleEndian<quint32>(row + 4 * x)
                                                  : qFromBigEndian<quint32>(row + 4 * x));
    }
    return image;
}

// Tiles bring many colours; the bare background has few.
int colourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return colours.size();
}


// The screen once it shows tiles (many colours; the bare background has few)
// and has stopped changing, so the presentation has settled.
QImage settledScreenshot(const std::filesystem::path& folder) {
    QImage previous, current;
    eventually([&] {
        previous = current;
        current = screenshot(folder);
        return !current.isNull() && current == previous && colourCount(current) > 200;
    });
    return current;
}

}  // namespace

TEST(ProgramEndToEnd, StartsShowingThePanelASecondStartHidesItAndF4ShowsItAgain) {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (!programExists(tool)) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    const auto program = buildFolder() / "Tilio";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;

    XvfbSession server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    fixtures::TemporaryFolder folder("tilio-end-to-end");
    const auto home = fixtures::SampleHome::write(folder.path());
    std::string roots;
    for (const auto& root : home.roots) roots += (roots.empty() ? "" : ":") + root.string();
    fixtures::ScopedEnvironment environment;
    environment.set("DISPLAY", server.display())
        .set("HOME", home.home.string())
        .set("TILIO_APPLICATION_ROOTS", roots)
        .set("QT_QPA_PLATFORM", "xcb")
        .set("XDG_RUNTIME_DIR", (folder / "runtime").string());
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);

    const pid_t running = start({program.string()});
    ASSERT_GT(running, 0);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            if (waitForExit(pid, 5) == -2) kill(pid, SIGKILL), waitForExit(pid, 5);
        }
    } stop{running};

    ASSERT_TRUE(eventually(panelIsVisible)) << "a normal start shows the panel at once";
    const QImage shown = settledScreenshot(folder.path());
    ASSERT_GT(colourCount(shown), 200) << "the panel shows the sample applications";
    writeScreenshot(shown, "end-to-end-shown");

    const pid_t second = start({program.string()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitForExit(second, 10), 0) << "the second start hands over and ends";
    EXPECT_TRUE(eventually([] { return !panelIsVisible(); })) << "the running program hid its panel";

    ASSERT_EQ(runQuietly({"xdotool", "key", "F4"}), 0);
    EXPECT_TRUE(eventually(panelIsVisible)) << "F4 shows the panel again";
    const QImage again = settledScreenshot(folder.path());
    EXPECT_GT(colourCount(again), 200);
    writeScreenshot(again, "end-to-end-after-f4");
    EXPECT_EQ(waitpid(running, nullptr, WNOHANG), 0) << "the program is still running";

    std::ifstream log(home.home / "Library" / "Logs" / "Tilio" / "Tilio.log");
    int firstFrames = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find("Panel first frame composed") != std::string::npos) ++firstFrames;
    EXPECT_EQ(firstFrames, 1) << "the start-up measurement waits for this line, written once a run";
}

TEST(ProgramEndToEnd, ClickingATileOfTheGridStartsItsApplicationAndClosesThePanel) {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (!programExists(tool)) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    const auto program = buildFolder() / "Tilio";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;

    XvfbSession server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    fixtures::TemporaryFolder folder("tilio-end-to-end-click");
    const auto home = fixtures::SampleHome::write(folder.path());
    std::string roots;
    for (const auto& root : home.roots) roots += (roots.empty() ? "" : ":") + root.string();
    const auto launches = folder / "launches.log";
    fixtures::ScopedEnvironment environment;
    environment.set("DISPLAY", server.display())
        .set("HOME", home.home.string())
        .set("TILIO_APPLICATION_ROOTS", roots)
        .set("TILIO_SAMPLE_LAUNCH_LOG", launches.string())
        .set("QT_QPA_PLATFORM", "xcb")
        .set("XDG_RUNTIME_DIR", (folder / "runtime").string());
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);

    const pid_t running = start({program.string()});
    ASSERT_GT(running, 0);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            if (waitForExit(pid, 5) == -2) kill(pid, SIGKILL), waitForExit(pid, 5);
        }
    } stop{running};
    ASSERT_TRUE(eventually(panelIsVisible));
    QImage shown;
    ASSERT_TRUE(eventually([&] { return colourCount(shown = screenshot(folder.path())) > 200; }, 30))
        << "the grid shows the sample applications";
    writeScreenshot(settledScreenshot(folder.path()), "end-to-end-grid");
    ASSERT_FALSE(std::filesystem::exists(launches));

    // The first tile's icon on the 1280 x 800 screen; the panel starts above the screen's top.
    const double w = 1280, h = 800 + TilioPanelMotion::panelTopOverhang;
    const PagedGridGeometry grid{7, 5, w, h, std::max(88.0, std::min(0.08 * w, 150.0)),
                                 std::max(0.08 * h, 100.0) + 120, h - 30 - 98};
    const int x = int(grid.tileX(0)), y = int(grid.tileY(0) - 20 - TilioPanelMotion::panelTopOverhang);
    ASSERT_EQ(runQuietly({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(launches) && std::filesystem::file_size(launches) > 0; }))
        << "the clicked application started";
    std::ifstream started(launches);
    const std::string line((std::istreambuf_iterator<char>(started)), std::istreambuf_iterator<char>());
    EXPECT_NE(line.find("3D Sculptor.app/Contents/MacOS/"), std::string::npos) << "the first tile's application: " << line;
    EXPECT_TRUE(eventually([] { return !panelIsVisible(); })) << "launching closes the panel";
    EXPECT_EQ(waitpid(running, nullptr, WNOHANG), 0) << "the program is still running";
}
