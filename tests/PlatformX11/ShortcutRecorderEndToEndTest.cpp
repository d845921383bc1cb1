/*
 * Records a new launch-panel shortcut through the General pane's recorder on a private Xvfb
 * display, then checks that the X server delivers it. The test installs its own notification
 * centre and defaults as the shared ones and builds the X11 platform and controller on the test
 * queue. The pane edits the platform's shortcut store. xdotool then presses keys, and the counter
 * bumped by the controller's show callback tells which presses reached the panel. The shared
 * objects are cleared only after the inner scope has destroyed the controller and the platform.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "App/TilioActivationController.hpp"
#include "App/X11/X11ActivationPlatform.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Qt/QtShortcutRecorder.hpp"
#include "Platform/UserDefaults.hpp"
#include "Views/Settings/GeneralPane.hpp"
#include "XvfbSession.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

// A shortcut recorded in the General pane is the one the X server delivers.
TEST(ShortcutRecorderOnX11, TheRecordedShortcutSummonsThePanel) {
    if (!programExists("Xvfb") || !programExists("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    qtTestApplication();
    XvfbSession server;
    ASSERT_TRUE(server.isRunning());
    NotificationCenter center;
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    TestMainQueue queue;
    fixtures::TemporaryFolder home;
    int shows = 0;
    {
        X11ActivationPlatform platform(queue, defaults, server.display());
        ASSERT_TRUE(platform.hasDisplay());
        TilioActivationController controller({[&] { ++shows; }, [] {}, {}}, platform.platform());
        controller.start();
        queue.runUntil([] { return true; });

        SettingsServices services;
        services.defaults = &defaults;
        services.shortcuts = &platform.shortcuts();
        services.launchAtLogin = LaunchAtLogin(home / "autostart", "/usr/bin/Tilio");
        GeneralPane pane(services);
        pane.refresh();
        QtShortcutRecorder* recorder = pane.shortcutRecorder();
        ASSERT_EQ(recorder->text(), "Alt+Space");
        recorder->click();
        // Clicking starts recording, so this key press becomes the new shortcut.
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        queue.runUntil([] { return true; });
        ASSERT_EQ(platform.shortcuts().shortcut("showLaunchPanel"),
                  (KeyboardShortcut{40, KeyboardShortcut::controlModifier | KeyboardShortcut::optionModifier}));
        ASSERT_TRUE(platform.shortcuts().isRegistered("showLaunchPanel"));

        // xdotool takes the display to send keys to from DISPLAY.
        setenv("DISPLAY", server.display().c_str(), 1);
        ASSERT_EQ(runQuietly({"xdotool", "key", "ctrl+alt+k"}), 0);
        EXPECT_TRUE(queue.runUntil([&] { return shows == 1; })) << "Ctrl+Alt+K never reached the panel";
        // Moving the queue's clock forward by a second keeps the next press out of the gate of the
        // last activation.
        queue.advance(1.0);
        ASSERT_EQ(runQuietly({"xdotool", "key", "alt+space"}), 0);
        // Waits one second of queue time, during which the old Alt+Space must not show the panel
        // again.
        EXPECT_FALSE(queue.runUntil([&] { return shows == 2; }, 1.0)) << "the old Alt+Space still summoned it";
        queue.advance(1.0);
        ASSERT_EQ(runQuietly({"xdotool", "key", "ctrl+alt+k"}), 0);
        EXPECT_TRUE(queue.runUntil([&] { return shows == 2; }));
        controller.stop();
    }
    UserDefaults::setStandard(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
}
