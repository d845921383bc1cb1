/*
 * Tests the status item controller: the tray icon follows the show-menu-bar-icon setting, the
 * right-click menu is built in the stored language, the menu entries reach their callbacks, the
 * version line is built from an information dictionary, and a missing tray is logged once.
 * StatusFixture installs its manual scheduler, notification center and defaults as the shared
 * main, default and standard instances before building the controller. It then records every
 * callback in counters and a URL list. Setting changes only take effect after `runUntilIdle`
 * drains the scheduled work.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/Qt/StatusItemController.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "LogCapture.hpp"
#include "RecordingMenuPresenter.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Support/TilioAppConfiguration.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Members are initialised in declaration order, so `scheduler` and `center` already exist when
// `updater` takes their addresses.
struct StatusFixture {
    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    RecordingMenuPresenter menus;
    TilioUpdaterController updater{{.feed = {}, .currentVersion = "1.0.0", .scheduler = &scheduler,
                                    .notifications = &center, .alerts = nullptr}};
    // Each counter counts calls of one callback: open panel, settings and quit.
    int opens = 0, settings = 0, quits = 0;
    std::vector<std::string> urls;
    std::unique_ptr<StatusItemController> controller;

    StatusFixture() {
        qtTestApplication();
        // The shared instances are installed before the controller is constructed, so anything it
        // reads through them at construction finds these fakes.
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        controller = std::make_unique<StatusItemController>(
            StatusItemController::Services{defaults, center, scheduler, menus, updater,
                                           [this](const std::string& url) { urls.push_back(url); },
                                           [this] { ++quits; }},
            [this] { ++opens; }, [this] { ++settings; });
    }
    // The controller is destroyed first, while the shared instances still point at live fixture
    // members; they are then cleared in the reverse order of installation.
    ~StatusFixture() {
        controller.reset();
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }
};

}  // namespace

// The item exists while the key is absent. An unrelated key keeps the very same pointer, `false`
// removes it, and a non-Boolean value brings it back.
TEST(StatusItem, FollowsTheSettingLiveWithoutReplacingAShownItem) {
    StatusFixture f;
    QSystemTrayIcon* first = f.controller->statusItem();
    ASSERT_NE(first, nullptr) << "shown while the setting is absent";
    EXPECT_EQ(first->toolTip(), "Tilio");
    EXPECT_FALSE(first->icon().isNull());

    f.defaults.set("Tilio.hotCorner", "topLeft");
    // Each change is applied only after the scheduled work runs, so every check follows a
    // `runUntilIdle`.
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.controller->statusItem(), first) << "another key leaves the same item";

    f.defaults.set(StatusItemController::showMenuBarIconKey, false);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.controller->statusItem(), nullptr);

    f.defaults.set(StatusItemController::showMenuBarIconKey, "no");  // not a Boolean: counts as on
    f.scheduler.runUntilIdle();
    ASSERT_NE(f.controller->statusItem(), nullptr);
    EXPECT_EQ(f.controller->statusItem()->toolTip(), "Tilio");
}

// The language is changed between clicks on one controller, so the menu must read the stored
// language at each right click rather than once.
TEST(StatusItem, MenuTextsFollowTheLanguageStoredAtTheRightClick) {
    StatusFixture f;
    struct Case {
        const char* language;
        std::vector<std::string> lines;
    };
    // Each line reads as title, shortcut in brackets, symbol in parentheses, then "disabled" for
    // the inert version entry; "—" marks a separator.
    const std::vector<Case> cases = {
        {"english",
         {"Settings [cmd+,] (gearshape)", "—", "Tilio Version 1.0.0 (number.circle) disabled",
          "Check for Updates... (arrow.down.circle)", "Help (questionmark.circle)", "—", "Quit [cmd+q] (power)"}},
        {"simplifiedChinese",
         {"设置 [cmd+,] (gearshape)", "—", "Tilio 版本 1.0.0 (number.circle) disabled",
          "检查更新... (arrow.down.circle)", "帮助 (questionmark.circle)", "—", "退出 [cmd+q] (power)"}},
        {"japanese",
         {"設定 [cmd+,] (gearshape)", "—", "Tilio バージョン 1.0.0 (number.circle) disabled",
          "アップデートを確認... (arrow.down.circle)", "ヘルプ (questionmark.circle)", "—", "終了 [cmd+q] (power)"}},
    };
    for (const auto& c : cases) {
        f.defaults.set("Tilio.appLanguage", c.language);
        // `true` is a right click: it shows the menu through the recording presenter, whose last
        // entry is the menu just shown.
        f.controller->statusItemClicked(true);
        ASSERT_FALSE(f.menus.shown.empty());
        EXPECT_EQ(RecordingMenuPresenter::describe(f.menus.shown.back()), c.lines) << c.language;
    }
    EXPECT_EQ(f.opens, 0) << "a right click never toggles the panel";
    // `false` is a left click, which calls the open-panel callback once.
    f.controller->statusItemClicked(false);
    EXPECT_EQ(f.opens, 1) << "after the menu closed, a left click is a plain click";
}

// Each right click picks the entry named in `menus.choose`. The version entry is chosen last and
// must change none of the counters.
TEST(StatusItem, MenuActionsReachSettingsTheUpdaterHelpAndQuit) {
    StatusFixture f;
    f.defaults.set("Tilio.appLanguage", "english");
    int hideRequests = 0;
    // Counts hide-panel notifications, which the update check is expected not to post.
    auto token = f.center.addObserver(TilioUpdaterController::hideLaunchPanelForUpdateCheckNotification, nullptr,
                                      [&](const Notification&) { ++hideRequests; });
    for (const char* title : {"Settings", "Check for Updates...", "Help", "Quit", "Tilio Version 1.0.0"}) {
        f.menus.choose = title;
        f.controller->statusItemClicked(true);
    }
    EXPECT_EQ(f.settings, 1);
    EXPECT_TRUE(f.updater.hasStandardUpdaterController()) << "the check goes straight to the updater";
    EXPECT_EQ(hideRequests, 0) << "and hides neither the panel nor the settings window";
    EXPECT_EQ(f.urls, std::vector<std::string>{TilioAppConfiguration::helpURL()});
    EXPECT_EQ(f.quits, 1);
}

// Runs without the fixture; only defaults are installed, with the language set to English for the
// "Version" wording.
TEST(StatusItem, VersionLineFormsFromTheInformationDictionary) {
    UserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    defaults.set("Tilio.appLanguage", "english");
    struct Case {
        PlistDictionary info;
        std::string line;
    };
    // A string build number is appended in parentheses. An empty or non-string build is dropped. A
    // missing or non-string short version falls back to "1.0".
    const std::vector<Case> cases = {
        {{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", "118"}}, "Tilio Version 2.3 (118)"},
        {{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", ""}}, "Tilio Version 2.3"},
        {{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", 118}}, "Tilio Version 2.3"},
        {{{"CFBundleVersion", "7"}}, "Tilio Version 1.0 (7)"},
        {{{"CFBundleShortVersionString", 4}}, "Tilio Version 1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusItemController::versionInfoTitle(c.info), c.line);
    // Clears the standard pointer before the local `defaults` goes out of scope.
    UserDefaults::setStandard(nullptr);
}

// Without a system tray (as on the offscreen platform) the item cannot be
// seen: that is said once, however often the setting turns it on.
TEST(StatusItem, AMissingSystemTrayIsLoggedOnce) {
    // The expected message only appears when no tray exists, so the test is skipped on displays
    // that have one.
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this display has a system tray";
    LogCapture log;
    StatusFixture f;
    // Four toggles turn the item on twice, yet the count below must stay at one.
    for (bool shown : {false, true, false, true}) {
        f.defaults.set(StatusItemController::showMenuBarIconKey, shown);
        f.scheduler.runUntilIdle();
    }
    EXPECT_EQ(log.count("No system tray is available: the status item cannot be shown."), 1);
}
