/*
 * Runs the program's own delegate, store, panel and uninstall flow in-process over a fixture home,
 * with a real privileged helper, a manual scheduler and in-memory defaults. The test calls the
 * grid's uninstall entry, clicks the popover's uninstall button, then steps the manual clock
 * through the poof and gap-closing phases. It then checks the Trash, the removed and kept data, a
 * before/after listing of the whole home, and the saved layout. The global scheduler, notification
 * centre, defaults and user folders are set before the delegate is created and cleared only after
 * it is destroyed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "App/Qt/TilioAppDelegate.hpp"
#include "App/Qt/TilioPanel.hpp"
#include "App/RecordingMenuPresenter.hpp"
#include "App/TilioPanelController.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/TilioForegroundLayer.hpp"
#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallConfirmationPopover.hpp"
#include "Views/Uninstaller/UninstallDetailsSection.hpp"
#include "Views/Uninstaller/UninstallForegroundLayerFlow.hpp"
#include "Views/Uninstaller/UninstallPanelRouteView.hpp"
#include "Views/Uninstaller/UninstallPoofAnimation.hpp"
#include "Views/Uninstaller/UninstallTargetList.hpp"
#include "Views/Uninstaller/UninstallTargetRow.hpp"
#include "EndToEnd/FolderListing.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/RunningHelper.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"
#include "fixtures/UninstallFixture.hpp"

using namespace tilio;
using namespace tilio::testing;
namespace fs = std::filesystem;

namespace {

// The program's own files (layout, preferences, icon cache, log) and the
// folders that hold them change on any run.
bool isProgramsOwn(const std::string& path) {
    // Prefix matches, so everything under these paths counts, e.g.
    // "Library/Caches/Tilio/IconCache/a.png".
    for (const char* own : {"Library/Application Support/Tilio", "Library/Caches/Tilio", "Library/Logs",
                            "Library/Preferences/com.brenvik.Tilio.plist"})
        if (path.rfind(own, 0) == 0) return true;
    // Exact matches only: the shared parent folders may change, but their other contents are still
    // checked.
    for (const char* parent : {"Library/", "Library/Application Support/", "Library/Caches/", "Library/Preferences/"})
        if (path == parent) return true;
    return false;
}

}  // namespace

// Uninstalling from the panel: the program's own engine, helper client and
// layout over a fixture home, with the privileged helper running. Driven from
// the grid's uninstall entry (what a tile menu calls), then the popover's button.
TEST(UninstallEndToEnd, FromThePanelToTheTrashAndTheLayout) {
    qtTestApplication();
    fixtures::TemporaryFolder folder("tilio-uninstall-e2e");
    fixtures::UninstallFixture fixture(folder.path());
    const auto scenario = fixture.buildAcmeEditor();
    const fs::path home = fixture.home();
    fixtures::ScopedEnvironment environment;
    // The Trash lands under XDG_DATA_HOME, so pointing it into the fixture home keeps the trashed
    // bundle where the checks below look for it.
    environment.set("HOME", home.string()).set("XDG_DATA_HOME", (home / ".local/share").string());

    fixtures::RunningHelper helper(folder.path() / "helper", {home, fixture.applications(), {}, {}});
    // An empty start error means the helper is listening on its socket; the test cannot go on
    // without it.
    ASSERT_TRUE(helper.startError().empty()) << helper.startError();

    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    // These globals must be in place before the delegate is built, and stay until after it is
    // reset at the end.
    Scheduler::setMain(&scheduler);
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults::setStandard(&defaults);
    UserFolders::setCurrent(home);
    defaults.set("Tilio.appLanguage", "english");
    RecordingMenuPresenter menus;
    TilioUpdaterController updater{{.feed = {}, .currentVersion = "1.0.0", .scheduler = &scheduler,
                                    .notifications = &center, .alerts = nullptr}};
    TilioAppDelegate::Environment env{
        .scheduler = scheduler, .defaults = defaults, .notifications = center, .updater = updater, .menus = menus};
    env.applicationRoots = {fixture.applications()};
    env.helperSocketPath = helper.socketPath().string();
    env.startsActivation = false;
    auto delegate = std::make_unique<TilioAppDelegate>(std::move(env));
    delegate->applicationDidFinishLaunching();
    // Runs every queued task, then moves the manual clock half a second so work scheduled with a
    // delay also fires.
    scheduler.runUntilIdle();
    scheduler.advance(0.5);

    TilioStore& store = delegate->store();
    const auto items = store.items();
    auto found = std::find_if(items.begin(), items.end(), [](const LaunchItem& item) {
        return item.bundleIdentifier == std::optional<std::string>("com.acme.editor");
    });
    ASSERT_NE(found, items.end()) << "the scan found the application";
    const LaunchItem editor = *found;
    // Taken once the scan has run, so the comparison below sees only what the uninstall changed.
    const auto before = folderListing(home);

    auto* panel = dynamic_cast<TilioPanel*>(delegate->panelController().panel());
    ASSERT_NE(panel, nullptr);
    // The panel must be exposed before its children are searched and its pixels grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto* layer = panel->foregroundHostingView()->findChild<TilioForegroundLayer*>();
    ASSERT_NE(layer, nullptr);
    UninstallPanelFlow* flow = UninstallForegroundLayerFlow::of(*layer);
    ASSERT_NE(flow, nullptr) << "the panel's foreground layer has its uninstall flow";

    // What the tile menu's "Uninstall App..." calls.
    ASSERT_NE(layer->grid(), nullptr);
    ASSERT_TRUE(layer->grid()->onUninstall) << "the panel hands the grid its uninstall entry";
    layer->grid()->onUninstall(editor);
    // Both loops are pumped: the scheduler carries the flow's work, and Qt delivers the resulting
    // widget events.
    scheduler.runUntilIdle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(flow->controller().session());
    // Reaching Confirming needs the helper to answer and a plan to exist; any other phase fails
    // here.
    ASSERT_TRUE(std::holds_alternative<UninstallPanelSession::Confirming>(flow->controller().session()->phase))
        << "helper ready and a plan made";
    ASSERT_TRUE(flow->route()->isShown());
    auto* confirmation = dynamic_cast<UninstallConfirmationPopover*>(flow->route()->popover()->content());
    ASSERT_NE(confirmation, nullptr);
    const auto& plan = std::get<UninstallPanelSession::Confirming>(flow->controller().session()->phase).plan;
    ASSERT_EQ(plan.dataTargets.size(), scenario.expected.size());
    confirmation->details()->toggle();
    // After the toggle the list has one row more than the plan's data targets.
    EXPECT_EQ(confirmation->targetList()->rows().size(), scenario.expected.size() + 1);
    // Resizes the popover to the expanded details so the screenshot shows them.
    flow->route()->popover()->updateSize();
    writeScreenshot(flow->route()->popover()->grab(), "uninstall-end-to-end-confirm");
    writeScreenshot(panel->grab(), "uninstall-end-to-end-panel");

    QTest::mouseClick(confirmation->uninstallButton(), Qt::LeftButton);
    // At most 50 rounds, so a session that never ends fails the next check instead of hanging the
    // test.
    for (int i = 0; i < 50 && flow->controller().session(); ++i) {
        scheduler.runUntilIdle();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(flow->controller().session()) << "a clean uninstall closes the popover";
    ASSERT_TRUE(flow->controller().completionAnimation()) << "and the poof waits to play";
    // The clock steps add up: 0.2 s in the poof plays, 0.8 s in the gap-closing request exists,
    // and 1.9 s in it has cleared.
    scheduler.advance(0.2);
    ASSERT_NE(flow->poof(), nullptr);
    EXPECT_TRUE(flow->poof()->isPlaying());
    EXPECT_EQ(flow->poofingItemID(), editor.id) << "the grid keeps the tile invisible under the poof";
    writeScreenshot(panel->grab(), "uninstall-end-to-end-poof");
    scheduler.advance(0.6);
    ASSERT_TRUE(flow->compactionRequest()) << "the grid is asked to close the gap";
    EXPECT_EQ(flow->compactionRequest()->removedItemID, editor.id);
    scheduler.advance(1.1);
    EXPECT_FALSE(flow->compactionRequest());

    // The bundle is in the home Trash with its record; the data is gone.
    const fs::path trash = home / ".local/share/Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / "Acme Editor.app"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Acme Editor.app.trashinfo"));
    EXPECT_FALSE(fs::exists(scenario.app));
    // Each planned location must be gone, while the foreign ones nearby must survive.
    for (const auto& relative : scenario.expected) EXPECT_FALSE(fs::exists(home / relative)) << relative;
    for (const auto& relative : scenario.foreign) EXPECT_TRUE(fs::exists(home / relative)) << relative;

    // Nothing else in the home changed, besides the program's own files.
    const auto after = folderListing(home);
    std::vector<std::string> unexpected;
    for (const auto& [path, size] : before) {
        // A vanished path is allowed if it is the program's own or lies under a planned location:
        // for "Library/Caches/com.acme.editor", both "Library/Caches/com.acme.editor/" and
        // "Library/Caches/com.acme.editor/x" pass.
        if (isProgramsOwn(path) || after.count(path)) continue;
        const bool planned = std::any_of(scenario.expected.begin(), scenario.expected.end(), [&](const std::string& p) {
            return path == p || path == p + "/" || path.rfind(p + "/", 0) == 0;
        });
        if (!planned) unexpected.push_back("removed " + path);
    }
    for (const auto& [path, size] : after) {
        // The Trash is added under ".local/", so that whole tree is excused from the added and
        // changed checks.
        if (isProgramsOwn(path) || path.rfind(".local/", 0) == 0) continue;
        if (!before.count(path)) unexpected.push_back("added " + path);
        else if (before.at(path) != size) unexpected.push_back("changed " + path);
    }
    // Prints every unexplained addition, removal or size change at once.
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);

    // The layout no longer holds the item, in memory and on disk.
    const auto remaining = store.items();
    // The store in memory no longer holds the item's id.
    EXPECT_TRUE(std::none_of(remaining.begin(), remaining.end(), [&](const LaunchItem& i) { return i.id == editor.id; }));
    const std::string pages = fixtures::readFile(UserFolders::current().applicationSupport() / "Tilio" / "pages.json");
    EXPECT_FALSE(pages.empty());
    // The file must be non-empty and not contain the item's id, so an unwritten layout cannot
    // pass.
    EXPECT_EQ(pages.find(editor.id.toString()), std::string::npos);

    // The delegate goes first and its deferred deletions are flushed before the globals are
    // cleared, so no object still alive afterwards is left holding a cleared global.
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UserDefaults::setStandard(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
    Scheduler::setMain(nullptr);
}
