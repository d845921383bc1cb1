/*
 * Launches TilioAppDelegate over a ManualScheduler, private settings and notifications, a
 * temporary home and a recording menu presenter. It then checks launching, reopening, menus,
 * settings, quitting and trackpad pinches through Qt. DelegateFixture installs these as the
 * process globals before finishing launching. It clears them only after destroying the delegate
 * and flushing Qt's deferred deletes. Activation is not started, so tests reach the delegate
 * through its own entry points. Panel helpers advance virtual time for animations, then pump Qt
 * events until the panel holds the keys.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <fstream>
#include <sstream>

#include "App/Qt/QtMainMenu.hpp"
#include "App/Qt/SettingsWindowController.hpp"
#include "App/Qt/StatusItemController.hpp"
#include "App/Qt/TilioAppDelegate.hpp"
#include "App/TilioMainMenu.hpp"
#include "App/TilioPanelController.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Platform/UserDefaults.hpp"
#include "RecordingMenuPresenter.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/TilioForegroundLayer.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct DelegateFixture {
    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    fixtures::TemporaryFolder home{"tilio-delegate"};
    RecordingMenuPresenter menus;
    // Built after scheduler and center, whose addresses it takes; the declaration order makes that
    // hold.
    TilioUpdaterController updater{{.feed = {}, .currentVersion = "1.0.0", .scheduler = &scheduler,
                                    .notifications = &center, .alerts = nullptr}};
    std::filesystem::path userHome = home.path();
    int quits = 0;
    std::unique_ptr<TilioAppDelegate> delegate;

    // Over the sample home's applications, or over a home without any.
    explicit DelegateFixture(bool launchedAtLogin, const char* language = "english", bool withApplications = false) {
        qtTestApplication();
        std::vector<std::filesystem::path> roots;
        // With applications, the sample home is written and its roots and home folder are used.
        // Otherwise the temporary folder is the home and there are no roots.
        if (withApplications) {
            const auto sample = fixtures::SampleHome::write(home.path());
            roots = sample.roots;
            userHome = sample.home;
        }
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        UserFolders::setCurrent(userHome);
        defaults.set("Tilio.appLanguage", language);
        TilioAppDelegate::Environment environment{
            .scheduler = scheduler, .defaults = defaults, .notifications = center, .updater = updater, .menus = menus};
        environment.quit = [this] { ++quits; };
        environment.launchedAtLogin = launchedAtLogin;
        // Activation is off, so trackpad events in these tests are passed to the delegate
        // directly.
        environment.startsActivation = false;
        environment.applicationRoots = roots;
        delegate = std::make_unique<TilioAppDelegate>(std::move(environment));
        delegate->applicationDidFinishLaunching();
        scheduler.runUntilIdle();
    }
    ~DelegateFixture() {
        // The delegate goes first, then Qt objects queued for deferred deletion are deleted while
        // the globals are still installed.
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }

    QWidget* panel() { return dynamic_cast<QWidget*>(delegate->panelController().panel()); }
    // Shown, faded in and holding the keys, as after a summon.
    void showPanel() {
        if (!delegate->panelController().isPanelVisible()) delegate->panelController().show();
        // One virtual second covers the fade-in; then Qt is pumped until the panel is the active
        // window.
        scheduler.advance(1.0);
        scheduler.runUntilIdle();
        processEventsUntil([this] { return panel() && QApplication::activeWindow() == panel(); });
    }
    void keyIntoPanel(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(panel()->windowHandle(), key, modifiers);
        scheduler.runUntilIdle();
    }
    std::string savedLayout() const {
        std::ifstream file(userHome / "Library/Application Support/Tilio/pages.json", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

}  // namespace

TEST(AppDelegate, ANormalLaunchShowsThePanelAtOnceAndReopeningToggles) {
    DelegateFixture f(false);
    TilioPanelController& panel = f.delegate->panelController();
    ASSERT_NE(panel.panel(), nullptr);
    EXPECT_TRUE(panel.isPanelVisible());
    EXPECT_NE(f.delegate->statusItemController(), nullptr);
    EXPECT_TRUE(f.updater.hasStandardUpdaterController()) << "the updater is started at launch";
    const QImage standardIcon = QApplication::windowIcon().pixmap(64, 64).toImage();
    EXPECT_FALSE(standardIcon.isNull()) << "the stored icon style is applied to the windows";
    // Switching to the minimal style must change the application icon at once, compared as 64 × 64
    // images.
    TilioDockIconPreference::apply(TilioDockIcon::minimal, f.defaults);
    EXPECT_NE(QApplication::windowIcon().pixmap(64, 64).toImage(), standardIcon) << "a new style shows at once";

    // A reopen while the panel is visible hides it; 0.21 s lets the hide finish before the check.
    EXPECT_TRUE(f.delegate->applicationShouldHandleReopen(true));
    f.scheduler.advance(0.21);
    EXPECT_FALSE(panel.isPanelVisible());
    // A reopen while hidden shows it again.
    f.delegate->applicationShouldHandleReopen(false);
    EXPECT_TRUE(panel.isPanelVisible());
}

TEST(AppDelegate, ALaunchAtLoginPreparesThePanelHidden) {
    DelegateFixture f(true);
    TilioPanelController& panel = f.delegate->panelController();
    ASSERT_NE(panel.panel(), nullptr) << "built and laid out ahead of the first summon";
    EXPECT_FALSE(panel.isPanelVisible());
    // Kept to check that the first summon reuses this object rather than building another panel.
    TilioPanelSurface* prepared = panel.panel();
    f.delegate->applicationShouldHandleReopen(false);
    EXPECT_EQ(panel.panel(), prepared) << "the first summon only orders the prepared panel in";
    EXPECT_TRUE(panel.isPanelVisible());
}

TEST(AppDelegate, MainMenuKeepsTheLanguageOfItsLaunchAndItsKeyEquivalents) {
    UserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    defaults.set("Tilio.appLanguage", "simplifiedChinese");
    int settings = 0, quits = 0;
    const Menu menu = TilioMainMenu::make([&] { ++settings; }, [&] { ++quits; });
    defaults.set("Tilio.appLanguage", "english");  // later changes do not rebuild it
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].title, "Tilio");
    // describe() gives "title [keys]" for each item and "—" for a separator.
    EXPECT_EQ(RecordingMenuPresenter::describe(*menu.items[0].submenu),
              (std::vector<std::string>{"设置... [cmd+,]", "—", "退出 Tilio [cmd+q]"}));
    EXPECT_EQ(menu.items[1].title, "编辑");
    EXPECT_EQ(RecordingMenuPresenter::describe(*menu.items[1].submenu),
              (std::vector<std::string>{"撤销 [cmd+z]", "重做 [cmd+shift+Z]", "—", "剪切 [cmd+x]", "拷贝 [cmd+c]",
                                        "粘贴 [cmd+v]", "删除", "—", "全选 [cmd+a]"}));
    // Delete is the seventh item and has neither a key equivalent nor modifiers.
    const MenuItem& remove = menu.items[1].submenu->items[6];
    EXPECT_TRUE(remove.keyEquivalent.empty());
    EXPECT_EQ(remove.modifiers, 0u);

    // The shortcuts reach the program from any of its windows.
    qtTestApplication();
    QtMainMenu installed(menu);
    QLineEdit field;
    field.show();
    // The menu's cmd shortcuts are sent here as Control. Sending them to a focused text field
    // checks that they reach their actions from an ordinary window.
    QKeyEvent comma(QEvent::ShortcutOverride, Qt::Key_Comma, Qt::ControlModifier, ",");
    QApplication::sendEvent(&field, &comma);
    QKeyEvent quit(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, "q");
    QApplication::sendEvent(&field, &quit);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);
    // Two top-level menus, one for each item of the model.
    EXPECT_EQ(installed.menuBar()->actions().size(), 2);
    UserDefaults::setStandard(nullptr);
}

TEST(AppDelegate, SettingsFromTheStatusItemAndFromThePanelShareOneWindow) {
    DelegateFixture f(false);
    // Opened from the tray, the window selects the General pane.
    f.delegate->statusItemController()->openSettings();
    SettingsWindowController& settings = f.delegate->settingsWindowController();
    EXPECT_TRUE(settings.window()->isVisible());
    EXPECT_EQ(settings.state().selection(), SettingsPane::general);
    settings.window()->close();

    f.delegate->panelController().show();
    ASSERT_NE(f.delegate->panelController().panel(), nullptr);
    // The panel's menu item finds the same controller and shows the same window.
    f.delegate->openSettingsMenuItem();
    EXPECT_TRUE(settings.window()->isVisible());
    EXPECT_EQ(&f.delegate->settingsWindowController(), &settings);
}

// Settings asked for while the panel is shown: the panel goes at once, so the
// window is seen in front and takes the keys.
TEST(AppDelegate, SettingsFromItsShortcutOrTheTrayDismissAShownPanelFirst) {
    DelegateFixture f(false);
    SettingsWindowController& settings = f.delegate->settingsWindowController();
    // Both routes run against one fixture, and the window is closed after each.
    for (const char* way : {"Ctrl+comma", "the tray"}) {
        SCOPED_TRACE(way);
        f.showPanel();
        ASSERT_TRUE(f.delegate->panelController().isPanelVisible());
        // The tray calls the status item directly, while Ctrl+comma goes to the panel window as a
        // real key click.
        if (std::string(way) == "the tray") f.delegate->statusItemController()->openSettings();
        else f.keyIntoPanel(Qt::Key_Comma, Qt::ControlModifier);
        f.scheduler.runUntilIdle();
        EXPECT_FALSE(f.delegate->panelController().isPanelVisible()) << "the panel went first";
        ASSERT_TRUE(settings.window()->isVisible());
        processEventsUntil([&] { return QApplication::activeWindow() == settings.window(); });
        EXPECT_EQ(QApplication::activeWindow(), settings.window()) << "the window takes the keys";
        settings.window()->close();
    }
}

// Quitting with a search result carried into the grid: the hand-in, which
// moved the item in the saved layout, is taken back before the program ends.
TEST(AppDelegate, QuittingWhileATileIsCarriedSavesNothingTheCarryMoved) {
    DelegateFixture f(false, "english", true);
    f.showPanel();
    auto* layer = f.panel()->findChild<TilioForegroundLayer*>();
    ASSERT_NE(layer, nullptr);
    const std::string before = f.savedLayout();
    ASSERT_FALSE(before.empty());

    // Typing "quill" into the panel searches, and the first result's tile is what gets dragged.
    for (const char* key = "quill"; *key; ++key) QTest::keyClick(f.panel()->windowHandle(), *key);
    f.scheduler.runUntilIdle();
    ASSERT_FALSE(layer->pages().empty());
    QWindow* window = f.panel()->windowHandle();
    // The drag runs from the centre of tile 0 to the bottom-left corner of tile 9, in eight equal
    // steps with the queue drained after each.
    const QPoint from = layer->mapTo(f.panel(), layer->tileRect(0).center().toPoint());
    const QPoint to = layer->mapTo(f.panel(), layer->tileRect(9).bottomLeft().toPoint());
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(window, from + (to - from) * i / 8);
        f.scheduler.runUntilIdle();
    }
    ASSERT_TRUE(layer->grid()->isTileDragging()) << "the grid carries the result";
    ASSERT_TRUE(f.savedLayout() != before) << "the hand-in moved it in the saved layout";

    // Ctrl+Q only calls the fixture's quit, so applicationWillTerminate is run by hand.
    f.keyIntoPanel(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(f.quits, 1);
    f.delegate->applicationWillTerminate();  // what the program runs as its event loop ends
    EXPECT_FALSE(layer->grid()->isCarryingTile());
    EXPECT_TRUE(f.savedLayout() == before) << "the saved layout is as before the carry";
}

TEST(AppDelegate, RoutesPinchEventsByTheirOpennessDelta) {
    DelegateFixture f(true);  // panel prepared, hidden
    using Event = TilioGlobalTrackpadGestureEvent;
    using Direction = TilioGlobalTrackpadGestureDirection;
    TilioPanelController& panel = f.delegate->panelController();
    // A changed event with no began before it is ignored.
    f.delegate->handleTrackpadGestureEvent(Event::changed(Direction::pinchIn, 0.9, 0.9));
    EXPECT_FALSE(panel.isPanelVisible()) << "a change without a running pinch is ignored";
    f.delegate->handleTrackpadGestureEvent(Event::began(Direction::pinchIn));
    // The third value becomes the panel's opacity, 0.45, while the second has no effect on it.
    f.delegate->handleTrackpadGestureEvent(Event::changed(Direction::pinchIn, 0.1, 0.45));  // progress is not used
    EXPECT_NEAR(panel.panel()->windowLayer().opacity(), 0.45, 1e-9);
    f.delegate->handleTrackpadGestureEvent(Event::cancelled(Direction::pinchIn));
    // 0.2 s lets the cancel settle back to hidden.
    f.scheduler.advance(0.2);
    EXPECT_FALSE(panel.isPanelVisible()) << "cancelled: back to where it began";
    f.delegate->handleTrackpadGestureEvent(Event::began(Direction::pinchIn));
    f.delegate->handleTrackpadGestureEvent(Event::changed(Direction::pinchIn, 0.5, 0.5));
    f.delegate->handleTrackpadGestureEvent(Event::committed(Direction::pinchIn));
    f.scheduler.advance(0.2);
    EXPECT_TRUE(panel.isPanelVisible());
}
