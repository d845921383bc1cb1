// The program under Xvfb over a fixture home with the privileged helper
// running, driven as a user: right-click a tile, the menu's uninstall entry,
// the popover's details and confirm button. Checked on disk afterwards.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "EndToEnd/FolderListing.hpp"
#include "fixtures/TemporaryFolder.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/UninstallFixture.hpp"

using namespace tilio;
using namespace tilio::testing;
namespace fs = std::filesystem;

namespace {

std::string output(const std::vector<std::string>& arguments, const fs::path& scratch) {
    const auto file = scratch / "output.txt";
    std::string command;
    for (const auto& a : arguments) command += "'" + a + "' ";
    if (std::system((command + "> '" + file.string() + "' 2>/dev/null").c_str()) != 0) return {};
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

WindowGeometry geometryOf(const std::string& id, const fs::path& scratch) {
    const std::string shell = output({"xdotool", "getwindowgeometry", "--shell", id}, scratch);
    WindowGeometry g;
    std::istringstream lines(shell);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        else if (key == "Y") g.y = value;
        else if (key == "WIDTH") g.width = value;
        else if (key == "HEIGHT") g.height = value;
    }
    return g;
}

std::optional<WindowGeometry> visibleWindow(const std::string& name, const fs::path& scratch) {
    const std::string ids = output({"xdotool", "search", "--onlyvisible", "--name", name}, scratch);
    if (ids.empty()) return std::nullopt;
    return geometryOf(ids.substr(0, ids.find('\n')), scratch);
}

// Menus carry no name of their own to search for.
std::set<std::string> visibleWindows(const fs::path& scratch) {
    std::istringstream ids(output({"xdotool", "search", "--onlyvisible", "--name", ""}, scratch));
    std::set<std::string> windows;
    for (std::string id; std::getline(ids, id);) windows.insert(id);
    return windows;
}

std::vector<std::string> differences(const std::map<std::string, std::uintmax_t>& before,
                                     const std::map<std::string, std::uintmax_t>& after) {
    std::vector<std::string> changes;
    for (const auto& [path, size] : before)
        if (!after.count(path)) changes.push_back("removed " + path);
        else if (after.at(path) != size) changes.push_back("changed " + path);
    for (const auto& [path, size] : after)
        if (!before.count(path)) changes.push_back("added " + path);
    return changes;
}

// The item ids of the first page of the layout file, in order.
std::vector<QString> firstPage(const fs::path& pagesFile) {
    QFile file(QString::fromStdString(pagesFile.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto pages = QJsonDocument::fromJson(file.readAll()).object().value("pages").toArray();
    std::vector<QString> ids;
    if (pages.isEmpty()) return ids;
    for (const auto& item : pages.first().toObject().value("items").toArray())
        ids.push_back(item.toObject().value("id").toString());
    return ids;
}

QString idOf(const fs::path& pagesFile, const std::string& bundleIdentifier) {
    QFile file(QString::fromStdString(pagesFile.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const auto& page : QJsonDocument::fromJson(file.readAll()).object().value("pages").toArray())
        for (const auto& item : page.toObject().value("items").toArray())
            if (item.toObject().value("bundleIdentifier").toString().toStdString() == bundleIdentifier)
                return item.toObject().value("id").toString();
    return {};
}

// The mean colour of the middle of a slot's icon.
QColor iconColour(const ProgramUnderXvfb& program, const QImage& image, int index) {
    const QPoint centre = program.tileIconCentre(index);
    const int cx = centre.x(), cy = centre.y();
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = cy - 24; y <= cy + 24; ++y)
        for (int x = cx - 24; x <= cx + 24; ++x, ++n) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

TEST(UninstallXvfbEndToEnd, RightClickUninstallConfirmAndOnlyTheAppAndItsDataGo) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program({.folderPrefix = "tilio-uninstall-xvfb"});
    ASSERT_TRUE(program.serverRunning()) << "Xvfb did not start";
    const auto eventually = [](const std::function<bool()>& condition, double seconds = 10) {
        return ProgramUnderXvfb::waitUntil(condition, seconds);
    };

    // The home is the uninstall fixture's; the sample's machine folders add the other applications.
    fixtures::UninstallFixture fixture(program.folder());
    const auto scenario = fixture.buildAcmeEditor();
    const fs::path home = fixture.home();
    std::string roots = fixture.applications().string();
    for (std::size_t i = 0; i + 1 < program.home().roots.size(); ++i) roots += ":" + program.home().roots[i].string();
    fixtures::RunningHelper helper(program.folder() / "helper",
                                   {home, fixture.applications(), ProgramUnderXvfb::programPath()});
    ASSERT_TRUE(helper.startError().empty()) << helper.startError();
    fixtures::ScopedEnvironment environment;
    environment.set("HOME", home.string())
        .set("XDG_DATA_HOME", (home / ".local/share").string())
        .set("TILIO_APPLICATION_ROOTS", roots)
        .set("TILIO_PRIVILEGED_HELPER_SOCKET", helper.socketPath().string());
    ASSERT_TRUE(program.start());
    const fs::path scratch = program.folder();

    const fs::path pages = home / "Library/Application Support/Tilio/pages.json";
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(eventually([&] { return !idOf(pages, "com.acme.editor").isEmpty(); }, 20))
        << "the first scan saved the layout with the application";
    // The program is idle once its icon cache and files stop changing.
    auto homeBefore = folderListing(home);
    ASSERT_TRUE(eventually(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            return std::exchange(homeBefore, folderListing(home)) == homeBefore;
        },
        20));
    const QString editor = idOf(pages, "com.acme.editor");
    const auto pageBefore = firstPage(pages);
    const auto index = int(std::find(pageBefore.begin(), pageBefore.end(), editor) - pageBefore.begin());
    ASSERT_LT(index, int(pageBefore.size())) << "the application is on the first page";
    const auto applicationsBefore = folderListing(fixture.applications());
    const QImage beforeImage = program.settledScreenshot(ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(beforeImage.isNull());
    ProgramUnderXvfb::save(beforeImage, "uninstall-xvfb-before");

    const auto windowsBefore = visibleWindows(scratch);
    ASSERT_TRUE(program.click(program.tileIconCentre(index), 3));
    std::string menuID;
    ASSERT_TRUE(eventually([&] {
        for (const auto& id : visibleWindows(scratch))
            if (!windowsBefore.contains(id)) menuID = id;
        return !menuID.empty();
    })) << "the tile's menu opened";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ProgramUnderXvfb::save(program.screenshot(), "uninstall-xvfb-menu");
    // The uninstall entry is the menu's last; a press on a menu must not count as a click outside the panel.
    const WindowGeometry menu = geometryOf(menuID, scratch);
    ASSERT_TRUE(program.click({menu.x + menu.width / 2, menu.y + menu.height - 12}));
    std::optional<WindowGeometry> popover;
    ASSERT_TRUE(eventually([&] { return (popover = visibleWindow("^Tilio Uninstall$", scratch)).has_value(); }));
    // The helper's version and the plan come in the background; the confirmation is the tallest phase.
    ASSERT_TRUE(eventually([&] {
        const int height = popover ? popover->height : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        popover = visibleWindow("^Tilio Uninstall$", scratch);
        return popover && popover->height > 200 && popover->height == height;
    })) << "the popover asks to confirm";
    const QImage popoverImage = program.screenshot();
    ProgramUnderXvfb::save(popoverImage, "uninstall-xvfb-popover");
    // Around the rounded body the panel shows through, also without a compositing manager (it was black).
    for (const QPoint corner : {QPoint(popover->x + 1, popover->y + 1), QPoint(popover->x + popover->width - 2, popover->y + 1),
                                QPoint(popover->x + 1, popover->y + popover->height - 2)}) {
        const QColor behind = beforeImage.pixelColor(corner), shown = popoverImage.pixelColor(corner);
        EXPECT_LE(std::abs(shown.red() - behind.red()) + std::abs(shown.green() - behind.green()) +
                      std::abs(shown.blue() - behind.blue()),
                  24)
            << "at " << corner.x() << "," << corner.y() << " the popover shows " << shown.name().toStdString()
            << " over " << behind.name().toStdString();
    }

    // "Details" sits at the right end of the row above the buttons, "Uninstall" at the right of the buttons.
    const auto click = [&](int cx, int cy) { return program.click({cx, cy}); };
    const int collapsed = popover->height;
    ASSERT_TRUE(click(popover->x + popover->width - 40, popover->y + popover->height - 74));
    ASSERT_TRUE(eventually([&] {
        popover = visibleWindow("^Tilio Uninstall$", scratch);
        return popover && popover->height > collapsed + 150;
    })) << "the details list the data locations";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ProgramUnderXvfb::save(program.screenshot(), "uninstall-xvfb-details");

    ASSERT_TRUE(click(popover->x + popover->width - 40, popover->y + popover->height - 33));
    EXPECT_TRUE(eventually([&] { return !visibleWindow("^Tilio Uninstall$", scratch); }))
        << "a clean uninstall closes the popover";
    ProgramUnderXvfb::save(program.screenshot(), "uninstall-xvfb-poof");
    ASSERT_TRUE(eventually([&] { return idOf(pages, "com.acme.editor").isEmpty(); }))
        << "the layout file no longer holds the application";
    const QImage afterImage = program.settledScreenshot(ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(afterImage.isNull());
    ProgramUnderXvfb::save(afterImage, "uninstall-xvfb-compacted");

    // The first page closed the gap, on screen and in the file.
    auto pageAfter = pageBefore;
    pageAfter.erase(pageAfter.begin() + index);
    EXPECT_EQ(firstPage(pages), pageAfter);
    for (int slot = index; slot < std::min(index + 9, int(pageAfter.size())); ++slot)
        EXPECT_LT(colourDistance(iconColour(program, afterImage, slot), iconColour(program, beforeImage, slot + 1)), 12)
            << "slot " << slot << " shows the tile that followed it";

    // The bundle is in the home Trash, whole, with its record.
    const fs::path trash = home / ".local/share/Trash";
    const auto trashed = folderListing(trash / "files");
    std::map<std::string, std::uintmax_t> bundleBefore;
    for (const auto& [path, size] : applicationsBefore)
        if (path.rfind("Acme Editor.app/", 0) == 0) bundleBefore[path] = size;
    EXPECT_EQ(trashed, bundleBefore);
    const std::string record = fixtures::readFile(trash / "info" / "Acme Editor.app.trashinfo");
    EXPECT_NE(record.find("[Trash Info]"), std::string::npos) << record;
    EXPECT_NE(record.find("Path=" + QUrl::toPercentEncoding(QString::fromStdString(scenario.app.string()), "/")
                                        .toStdString()),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("DeletionDate="), std::string::npos) << record;
    for (const auto& relative : scenario.foreign) EXPECT_TRUE(fs::exists(home / relative)) << relative;

    // Nothing else changed: the application folder lost the bundle; the home
    // lost the planned data and gained the Trash, the saved layout and the log
    // (and the icon cache an icon at the popover's size).
    std::vector<std::string> unexpected;
    for (const auto& change : differences(applicationsBefore, folderListing(fixture.applications())))
        if (change.rfind("removed Acme Editor.app/", 0) != 0) unexpected.push_back("applications: " + change);
    std::set<std::string> removedData;
    for (const auto& change : differences(homeBefore, folderListing(home))) {
        const bool expected = change == "changed Library/Application Support/Tilio/pages.json" ||
                              change == "changed Library/Logs/Tilio/Tilio.log" ||
                              change.rfind("added .local/", 0) == 0 ||
                              change.rfind("added Library/Caches/Tilio/IconCache/", 0) == 0;
        if (expected) continue;
        const auto planned = std::find_if(scenario.expected.begin(), scenario.expected.end(), [&](const std::string& p) {
            return change == "removed " + p || change == "removed " + p + "/" || change.rfind("removed " + p + "/", 0) == 0;
        });
        if (planned == scenario.expected.end()) unexpected.push_back(change);
        else removedData.insert(*planned);
    }
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
    EXPECT_EQ(removedData, std::set<std::string>(scenario.expected.begin(), scenario.expected.end()))
        << "every planned data location is gone";
    EXPECT_TRUE(program.isRunning());
}
