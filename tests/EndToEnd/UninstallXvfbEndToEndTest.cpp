// The program under Xvfb over a fixture home with the privileged helper
// running, driven as a user: right-click a tile, the menu's uninstall entry,
// the popover's details and confirm button. Checked on disk afterwards.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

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
#include <memory>
#include <optional>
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

// What changed besides the uninstall: the application folder may lose only the
// bundle; the home only the planned data, and it gains the Trash, the saved
// layout, the log and icons in the icon cache.
void expectOnlyThePlannedItemsWent(const fixtures::UninstallFixture::Scenario& scenario,
                                   const std::map<std::string, std::uintmax_t>& applicationsBefore,
                                   const std::map<std::string, std::uintmax_t>& applicationsAfter,
                                   const std::map<std::string, std::uintmax_t>& homeBefore,
                                   const std::map<std::string, std::uintmax_t>& homeAfter) {
    std::vector<std::string> unexpected;
    for (const auto& change : differences(applicationsBefore, applicationsAfter))
        if (change.rfind("removed Acme Editor.app/", 0) != 0) unexpected.push_back("applications: " + change);
    std::set<std::string> removedData;
    for (const auto& change : differences(homeBefore, homeAfter)) {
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

// The bundle identifier of the item at `index` of the first page of the layout file.
std::string bundleIdentifierAt(const fs::path& pagesFile, int index) {
    QFile file(QString::fromStdString(pagesFile.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto pages = QJsonDocument::fromJson(file.readAll()).object().value("pages").toArray();
    if (pages.isEmpty()) return {};
    const auto items = pages.first().toObject().value("items").toArray();
    if (index >= items.size()) return {};
    return items[index].toObject().value("bundleIdentifier").toString().toStdString();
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

constexpr uid_t nobody = 65534;

// Hands `root` and everything under it to `uid`, but for the paths in `kept`.
void chownTree(const fs::path& root, uid_t uid, const std::set<fs::path>& kept = {}) {
    if (!kept.contains(root) && ::lchown(root.c_str(), uid, uid) != 0) ADD_FAILURE() << "chown " << root;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        if (!kept.contains(it->path()) && ::lchown(it->path().c_str(), uid, uid) != 0) ADD_FAILURE() << "chown " << it->path();
}

// The name of the mapped window on top of the others (no window manager runs:
// the root's children are the programs' windows, bottom to top).
std::string topmostMappedWindow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::string name = "<none>";
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return "<no display>";
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0; --i) {
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable) continue;
            auto* property = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
            name = property ? std::string(static_cast<const char*>(xcb_get_property_value(property)),
                                          std::size_t(xcb_get_property_value_length(property)))
                            : std::string();
            std::free(property);
            break;
        }
        std::free(tree);
    }
    xcb_disconnect(c);
    return name;
}

// The program over the uninstall fixture's home (the sample's machine folders
// add the other applications) with the helper serving that home, each run as
// root or as the user given.
struct UninstallScene {
    explicit UninstallScene(const std::string& prefix, std::optional<uid_t> programUser = {},
                            std::optional<uid_t> helperUser = {}, std::vector<std::string> programArguments = {})
        : program({.user = programUser, .folderPrefix = prefix, .arguments = std::move(programArguments)}),
          fixture(program.folder()),
          scenario(fixture.buildAcmeEditor()),
          programUser(programUser),
          helperUser(helperUser) {}

    // A folder of root's with a file, inside the application's cache folder: only root may delete it.
    fs::path addRootOnlyItem() {
        rootOnly = fixture.home() / "Library/Caches/com.acme.editor/locked";
        fixtures::writeFile(rootOnly / "state", "root's");
        return rootOnly;
    }

    // Empty when the helper and the program run.
    std::string start() {
        if (!program.serverRunning()) return "Xvfb did not start";
        std::string roots = fixture.applications().string();
        for (std::size_t i = 0; i + 1 < program.home().roots.size(); ++i)
            roots += ":" + program.home().roots[i].string();
        const fs::path helperFolder = program.folder() / "helper";
        fs::create_directories(helperFolder);
        if (programUser) {
            // The folders down to the home are the test's; the home is the user's.
            for (fs::path folder = fixture.root(); folder != program.folder().parent_path(); folder = folder.parent_path())
                fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
            chownTree(fixture.home(), *programUser, {rootOnly, rootOnly / "state"});
            chownTree(fixture.applications(), *programUser);
            const fs::path runtime = program.folder() / "user-runtime";
            fs::create_directories(runtime);
            chownTree(runtime, *programUser);
            environment.set("XDG_RUNTIME_DIR", runtime.string());
        }
        if (helperUser) chownTree(helperFolder, *helperUser);
        helper = std::make_unique<fixtures::RunningHelper>(
            helperFolder, fixtures::RunningHelper::Options{fixture.home(), fixture.applications(),
                                                           ProgramUnderXvfb::programPath(), helperUser});
        if (!helper->startError().empty()) return helper->startError();
        // Any user may connect; the helper itself decides whom it serves.
        fs::permissions(helper->socketPath(), fs::perms::all);
        environment.set("HOME", fixture.home().string())
            .set("XDG_DATA_HOME", (fixture.home() / ".local/share").string())
            .set("TILIO_APPLICATION_ROOTS", roots)
            .set("TILIO_PRIVILEGED_HELPER_SOCKET", helper->socketPath().string());
        if (!program.start()) return "the program did not start";
        return {};
    }

    ProgramUnderXvfb program;
    fixtures::UninstallFixture fixture;
    fixtures::UninstallFixture::Scenario scenario;
    std::optional<uid_t> programUser, helperUser;
    fs::path rootOnly;
    std::unique_ptr<fixtures::RunningHelper> helper;
    fixtures::ScopedEnvironment environment;
};

// Right-click on the tile in `slot`, then the menu's last entry ("Uninstall
// App..."): the popover that appears, or none.
std::optional<WindowGeometry> openUninstallPopover(ProgramUnderXvfb& program, int slot) {
    const fs::path scratch = program.folder();
    const auto menu = program.clickOpeningMenu(program.tileIconCentre(slot), 3);
    if (!menu || !program.click({menu->x() + menu->width() / 2, menu->y() + menu->height() - 12})) return std::nullopt;
    std::optional<WindowGeometry> popover;
    ProgramUnderXvfb::waitUntil([&] { return (popover = visibleWindow("^Tilio Uninstall$", scratch)).has_value(); });
    return popover;
}

// The popover once its height stopped changing above `minimumHeight`.
std::optional<WindowGeometry> settledPopover(const fs::path& scratch, int minimumHeight, double seconds = 15) {
    std::optional<WindowGeometry> popover;
    int height = 0;
    const bool settled = ProgramUnderXvfb::waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            popover = visibleWindow("^Tilio Uninstall$", scratch);
            const bool same = popover && popover->height > minimumHeight && popover->height == height;
            height = popover ? popover->height : 0;
            return same;
        },
        seconds);
    return settled ? popover : std::nullopt;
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
                                   {home, fixture.applications(), ProgramUnderXvfb::programPath(), {}});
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

    const auto menu = program.clickOpeningMenu(program.tileIconCentre(index), 3);
    ASSERT_TRUE(menu) << "the tile's menu opened";
    ProgramUnderXvfb::save(program.screenshot(), "uninstall-xvfb-menu");
    // The uninstall entry is the menu's last; a press on a menu must not count as a click outside the panel.
    ASSERT_TRUE(program.click({menu->x() + menu->width() / 2, menu->y() + menu->height() - 12}));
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
    expectOnlyThePlannedItemsWent(scenario, applicationsBefore, folderListing(fixture.applications()), homeBefore,
                                  folderListing(home));
    EXPECT_TRUE(program.isRunning());
}

// "Details" on a middle-row tile ran the popover off the bottom of the screen,
// out of reach of Cancel and Uninstall. For a tile of every row the grown
// popover lies on the screen, above the panel.
TEST(UninstallXvfbEndToEnd, ThePopoverLiesOnTheScreenAboveThePanelForATileInEveryRow) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    UninstallScene scene("tilio-uninstall-rows");
    ASSERT_EQ(scene.start(), "");
    ProgramUnderXvfb& program = scene.program;
    const fs::path scratch = program.folder();
    ASSERT_TRUE(program.waitForPanelShown());
    const QImage panel = program.settledScreenshot(ProgramUnderXvfb::showsTiles, 20);
    ASSERT_FALSE(panel.isNull());
    const QRect screen(0, 0, program.screenWidth(), program.screenHeight());
    // Each application tried leaves data in eight places: its details list is at its tallest.
    const fs::path pages = scene.fixture.home() / "Library/Application Support/Tilio/pages.json";
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return firstPage(pages).size() == 35; }, 20));
    for (int row = 0; row < 5; ++row) {
        const std::string bundle = bundleIdentifierAt(pages, row * 7 + 3);
        ASSERT_FALSE(bundle.empty());
        for (const std::string folder : {"Caches/", "Application Support/", "Containers/", "Group Containers/group.",
                                         "Logs/", "HTTPStorages/", "WebKit/", "Application Scripts/"})
            fixtures::writeFile(scene.fixture.library() / (folder + bundle) / "data", "kept");
    }

    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int slot = row * 7 + 3;
        ASSERT_TRUE(openUninstallPopover(program, slot)) << "the popover opened";
        auto popover = settledPopover(scratch, 200);
        ASSERT_TRUE(popover) << "the popover asks to confirm";
        // The details toggle is 74 points above the body's bottom, which is the
        // window's unless the arrow points down from there.
        const QImage shown = program.screenshot();
        const QPoint corner(popover->x + 20, popover->y + popover->height - 3);
        const bool arrowBelow = colourDistance(shown.pixelColor(corner), panel.pixelColor(corner)) < 24;
        const int collapsed = popover->height;
        ASSERT_TRUE(program.click({popover->x + popover->width - 40,
                                   popover->y + popover->height - (arrowBelow ? 84 : 74)}));
        popover = settledPopover(scratch, collapsed + 100);
        ASSERT_TRUE(popover) << "the details list the data locations";
        const QRect rect(popover->x, popover->y, popover->width, popover->height);
        EXPECT_TRUE(screen.contains(rect)) << "the popover at " << rect.x() << "," << rect.y() << " " << rect.width()
                                           << "×" << rect.height() << " leaves the screen";
        EXPECT_EQ(topmostMappedWindow(), "Tilio Uninstall");
        if (row == 2) ProgramUnderXvfb::save(program.screenshot(), "uninstall-xvfb-details-middle-row");
        ASSERT_TRUE(program.key("Escape"));
        ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !visibleWindow("^Tilio Uninstall$", scratch); }))
            << "Escape closes the popover";
        ASSERT_TRUE(program.panelShown());
    }
}

// An ordinary user with the helper running: the helper accepts the program
// (it sent every such user to "Set Up Uninstaller Permissions") and removes
// the item only root may delete; exactly the planned items go.
TEST(UninstallXvfbEndToEnd, AnOrdinaryUsersUninstallHasTheHelperRemoveWhatOnlyRootMayDelete) {
    if (::geteuid() != 0) GTEST_SKIP() << "the program runs as nobody, and only root can start it so";
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    UninstallScene scene("tilio-uninstall-user", nobody);
    const fs::path rootOnly = scene.addRootOnlyItem();
    ASSERT_EQ(scene.start(), "");
    ProgramUnderXvfb& program = scene.program;
    const fs::path scratch = program.folder();
    const fs::path home = scene.fixture.home();
    const fs::path pages = home / "Library/Application Support/Tilio/pages.json";
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !idOf(pages, "com.acme.editor").isEmpty(); }, 20))
        << "the first scan saved the layout with the application";
    auto homeBefore = folderListing(home);
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            return std::exchange(homeBefore, folderListing(home)) == homeBefore;
        },
        20));
    const auto applicationsBefore = folderListing(scene.fixture.applications());
    const auto page = firstPage(pages);
    const auto index = int(std::find(page.begin(), page.end(), idOf(pages, "com.acme.editor")) - page.begin());
    ASSERT_LT(index, int(page.size()));
    ASSERT_TRUE(program.settledScreenshot(ProgramUnderXvfb::showsTiles).width() > 0);

    ASSERT_TRUE(openUninstallPopover(program, index));
    const auto popover = settledPopover(scratch, 200);
    ASSERT_TRUE(popover) << "the popover asks to confirm, not to set up the uninstaller";
    ProgramUnderXvfb::save(program.screenshot(), "uninstall-xvfb-user-confirm");
    ASSERT_TRUE(program.click({popover->x + popover->width - 40, popover->y + popover->height - 33}));
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !visibleWindow("^Tilio Uninstall$", scratch); }, 20))
        << "a clean uninstall closes the popover";
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return idOf(pages, "com.acme.editor").isEmpty(); }, 20));
    EXPECT_FALSE(fs::exists(rootOnly)) << "the helper removed the item only root may delete";
    EXPECT_NE(scene.helper->logText().find("Accepted"), std::string::npos) << scene.helper->logText();
    expectOnlyThePlannedItemsWent(scene.scenario, applicationsBefore, folderListing(scene.fixture.applications()),
                                  homeBefore, folderListing(home));
    EXPECT_TRUE(program.isRunning());
}

// A user could start the program with toolkit settings that load plugins from a folder of
// theirs, code that would then act as the program: the helper refuses such a start. The
// program starts itself again without them, and the helper accepts it.
TEST(UninstallXvfbEndToEnd, TheProgramStartedWithToolkitPluginSettingsIsAcceptedByTheHelper) {
    if (::geteuid() != 0) GTEST_SKIP() << "the program runs as nobody, and only root can start it so";
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    fixtures::TemporaryFolder plugins("tilio-plugins");
    UninstallScene scene("tilio-uninstall-plugins", nobody, {},
                         {"-platformpluginpath", plugins.path().string(), "--plugin", "tuiotouch"});
    scene.environment.set("QT_PLUGIN_PATH", plugins.path().string()).set("QT_QPA_PLATFORMTHEME", "tilio-test");
    ASSERT_EQ(scene.start(), "");
    ProgramUnderXvfb& program = scene.program;
    const fs::path pages = scene.fixture.home() / "Library/Application Support/Tilio/pages.json";
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !idOf(pages, "com.acme.editor").isEmpty(); }, 20))
        << "the first scan saved the layout with the application";
    const auto page = firstPage(pages);
    const auto index = int(std::find(page.begin(), page.end(), idOf(pages, "com.acme.editor")) - page.begin());
    ASSERT_LT(index, int(page.size()));
    ASSERT_TRUE(program.settledScreenshot(ProgramUnderXvfb::showsTiles).width() > 0);

    ASSERT_TRUE(openUninstallPopover(program, index));
    EXPECT_TRUE(settledPopover(program.folder(), 200))
        << "the popover asks to confirm, not to set up the uninstaller\nhelper: " << scene.helper->logText();
    const std::string log = scene.helper->logText();
    EXPECT_NE(log.find("Accepted connection from pid"), std::string::npos) << log;
    EXPECT_EQ(log.find("started with"), std::string::npos) << log;
    EXPECT_TRUE(program.isRunning());
}

// An uninstall that leaves data behind: the result popover stays above the
// panel ("the tile just vanished") and takes the keys, also after a retry.
TEST(UninstallXvfbEndToEnd, TheResultOfAnUninstallWithFailuresStaysAboveThePanel) {
    if (::geteuid() != 0) GTEST_SKIP() << "the program runs as nobody, and only root can start it so";
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    // The helper serves as the same user: the item only root may delete stays.
    UninstallScene scene("tilio-uninstall-failure", nobody, nobody);
    const fs::path rootOnly = scene.addRootOnlyItem();
    ASSERT_EQ(scene.start(), "");
    ProgramUnderXvfb& program = scene.program;
    const fs::path scratch = program.folder();
    const fs::path pages = scene.fixture.home() / "Library/Application Support/Tilio/pages.json";
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !idOf(pages, "com.acme.editor").isEmpty(); }, 20));
    ASSERT_TRUE(program.settledScreenshot(ProgramUnderXvfb::showsTiles, 20).width() > 0);
    const auto page = firstPage(pages);
    const auto index = int(std::find(page.begin(), page.end(), idOf(pages, "com.acme.editor")) - page.begin());
    ASSERT_LT(index, int(page.size()));

    ASSERT_TRUE(openUninstallPopover(program, index));
    auto popover = settledPopover(scratch, 200);
    ASSERT_TRUE(popover) << "the popover asks to confirm\nhelper: " << scene.helper->logText() << "\nprogram: "
                         << fixtures::readFile(scene.fixture.home() / "Library/Logs/Tilio/Tilio.log");
    ASSERT_TRUE(program.click({popover->x + popover->width - 40, popover->y + popover->height - 33}));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return idOf(pages, "com.acme.editor").isEmpty(); }, 20))
        << "the application went";
    popover = settledPopover(scratch, 150);
    ASSERT_TRUE(popover) << "the result popover is shown";
    EXPECT_EQ(topmostMappedWindow(), "Tilio Uninstall") << "the result popover is above the panel";
    ProgramUnderXvfb::save(program.screenshot(), "uninstall-xvfb-failure-over-panel");
    EXPECT_TRUE(fs::exists(rootOnly / "state"));

    // "Retry Failed Items", the second button of the bottom line: the new result stays on top.
    const auto connections = [&] {
        const std::string log = scene.helper->logText();
        int count = 0;
        for (auto at = log.find("Accepted"); at != std::string::npos; at = log.find("Accepted", at + 1)) ++count;
        return count;
    };
    const int before = connections();
    ASSERT_TRUE(program.click({popover->x + 254, popover->y + popover->height - 32}));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return connections() > before; }, 10))
        << "the retry asked the helper again";
    popover = settledPopover(scratch, 150);
    ASSERT_TRUE(popover) << "the result popover stays after the retry";
    EXPECT_EQ(topmostMappedWindow(), "Tilio Uninstall") << "the retried result is above the panel";

    ASSERT_TRUE(program.key("Escape"));
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !visibleWindow("^Tilio Uninstall$", scratch); }))
        << "the keys reach the popover";
    EXPECT_TRUE(program.panelShown());
}
