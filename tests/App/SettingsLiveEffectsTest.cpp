/*
 * Checks that switches in the General settings pane reach a running activation controller and tray
 * item only through the shared user defaults. The test builds an ActivationFixture, a tray
 * StatusItemController and a GeneralPane over the same defaults. It flips each control, lets the
 * scheduler and Qt events settle, and checks the controller or the tray. The fixture's scheduler
 * is the main one for the duration of the test and is cleared at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "ActivationFixture.hpp"
#include "App/Qt/StatusItemController.hpp"
#include "Platform/Qt/QtShortcutRecorder.hpp"
#include "RecordingMenuPresenter.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Views/Settings/GeneralPane.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

// The General pane's switches reach the activation controller and the tray
// item live, through the settings alone.
TEST(SettingsLiveEffects, GeneralPaneChangesApplyAtOnce) {
    qtTestApplication();
    ActivationFixture f;
    Scheduler::setMain(&f.scheduler);
    f.touch->devices = {{128, std::nullopt, std::nullopt, 1}};
    f.start();
    RecordingMenuPresenter menus;
    TilioUpdaterController updater{{.feed = {}, .currentVersion = "1.0.0", .scheduler = &f.scheduler,
                                    .notifications = &f.environment.center, .alerts = nullptr}};
    StatusItemController tray({f.environment.defaults, f.environment.center, f.scheduler, menus, updater, {}, {}}, {},
                              {});
    fixtures::TemporaryFolder home;
    SettingsServices services;
    services.defaults = &f.environment.defaults;
    services.shortcuts = &f.shortcuts;
    services.accessibility = &f.trust;
    services.launchAtLogin = LaunchAtLogin(home / "autostart", "/usr/bin/Tilio");
    GeneralPane pane(services);
    pane.refresh();
    // Runs scheduled work, then Qt events, then scheduled work again, since handling either one
    // can queue more of the other.
    auto settle = [&] {
        f.scheduler.runUntilIdle();
        QApplication::processEvents();
        f.scheduler.runUntilIdle();
    };

    ASSERT_TRUE(tray.statusItem() && tray.statusItem()->isVisible());
    pane.menuBarSwitch()->click();
    settle();
    EXPECT_FALSE(tray.statusItem() && tray.statusItem()->isVisible()) << "the tray item goes";

    // The F4 switch goes off and back on. Once it is back on, an F4 press must summon again.
    ASSERT_TRUE(f.controller->isF4HotKeyInstalled());
    pane.f4Switch()->click();
    settle();
    EXPECT_FALSE(f.controller->isF4HotKeyInstalled()) << "F4 released";
    pane.f4Switch()->click();
    settle();
    EXPECT_TRUE(f.pressF4());
    settle();
    EXPECT_EQ(f.shows, 1) << "F4 summons again";

    // Emits activated with the index whose data is bottomRight, as picking that entry would.
    emit pane.hotCornerPicker()->activated(pane.hotCornerPicker()->findData("bottomRight"));
    settle();
    EXPECT_EQ(f.controller->activeHotCorner(), TilioHotCorner::bottomRight);
    f.scheduler.advance(1);
    f.mouse.moveTo(1440, 0);
    settle();
    EXPECT_EQ(f.shows, 2) << "the corner summons";

    pane.trackpadSwitch()->click();
    settle();
    ASSERT_NE(f.controller->globalTrackpadGestureMonitor(), nullptr);
    EXPECT_TRUE(f.controller->globalTrackpadGestureMonitor()->isListening()) << "the pinch listens";

    pane.shortcutRecorder()->click();
    // Clicking the recorder arms it, and the next key with modifiers becomes the shortcut,
    // replacing the previous one.
    QTest::keyClick(pane.shortcutRecorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_EQ(f.hotKeys.find(49, 2048), nullptr) << "Alt+Space released";
    f.scheduler.advance(1);
    ASSERT_TRUE(f.hotKeys.press(40, 4096 | 2048));
    settle();
    EXPECT_EQ(f.shows, 3) << "the recorded shortcut summons";
    Scheduler::setMain(nullptr);
}
