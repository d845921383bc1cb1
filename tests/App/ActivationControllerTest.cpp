/*
 * Drives TilioActivationController through ActivationFixture's fakes on a manual clock, and checks
 * what reaches the show callback, the fake registrars, the settings store and the log. Each test
 * builds its own fixture and calls start(). It then presses keys, moves the pointer, writes
 * settings or feeds multitouch frames, and runs the scheduler until idle. The queue has to be run
 * because the controller acts on the main queue, not inside the input callbacks. Virtual time
 * moves only through advance(), so the gate and repeated setting writes are tested in exact
 * seconds. Log expectations count exact messages, so their wording is part of what is checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ActivationFixture.hpp"
#include "GestureEventPrinter.hpp"

using namespace tilio;
using namespace tilio::testing;

// Gaps before the second press: 0.2 s and exactly 0.35 s are both dropped, so the window includes
// its end point. At 0.36 s the press is past it and makes a second show.
TEST(ActivationController, GateDropsActivationsWithinThirtyFiveHundredthsOfASecond) {
    struct Case {
        double gap;
        int shows;
    };
    for (const Case& c : {Case{0.2, 1}, Case{0.35, 1}, Case{0.36, 2}}) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        // A fresh fixture per case, so the show count and the virtual clock start from zero each
        // time.
        ActivationFixture f;
        f.start();
        f.pressF4();
        f.scheduler.runUntilIdle();
        EXPECT_EQ(f.shows, 1) << "the first activation always passes";
        f.scheduler.advance(c.gap);
        f.pressF4();
        f.scheduler.runUntilIdle();
        EXPECT_EQ(f.shows, c.shows);
    }
}

// One F4 press reaches both the hot key and the tap. Under load the first show kept the main
// queue busy past the gate, so the second copy, timed when it ran, hid the panel again.
TEST(ActivationController, OneKeySeenTwiceIsOneActivationHoweverLongTheShowTakes) {
    ActivationFixture f;
    f.start();
    // Each show moves the clock half a second, beyond the gate, before the second queued copy
    // runs. A gate timed when the queued work runs would see 0.5 s and let the copy through; the
    // expectation of one show rules that out.
    f.duringShow = [&] { f.scheduler.manualClock().advance(0.5); };
    // Both presses go in before the queue runs, the way the hot key and the tap report the same
    // key.
    f.pressF4();
    f.pressF4();
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 1);
}

// The gate used to compare calendar dates: setting the clock back an hour
// silenced every input for that hour.
TEST(ActivationController, GateIgnoresCalendarClockChanges) {
    ActivationFixture f;
    f.start();
    f.pressF4();
    f.scheduler.runUntilIdle();
    auto& clock = f.scheduler.manualClock();
    // Only the wall clock is set back. advance(1.0) still moves the scheduler's time a second
    // forward, past the 0.35 s gate, so the second press must count.
    clock.setWallNow(clock.wallNow() - std::chrono::hours(1));
    f.scheduler.advance(1.0);
    f.pressF4();
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 2);
}

TEST(ActivationController, AllInputsShareTheGateAndGoThroughTheMainQueue) {
    ActivationFixture f;
    // The corner is set before start(), so it is active from the first configuration.
    f.set(TilioActivationController::hotCornerKey, "bottomLeft");
    f.start();
    // Three inputs arrive at one virtual instant: Option-Space, the pointer in the corner, and F4.
    // After the queue runs, the gate leaves exactly one show.
    ASSERT_TRUE(f.hotKeys.press(KeyboardShortcut::spaceKey, KeyboardShortcut::optionModifier));
    f.mouse.moveTo(0, 0);
    f.pressF4();
    EXPECT_EQ(f.shows, 0) << "nothing runs inside the input's own callback";
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 1);
}

// The settings window's frame changed on every step of a drag, and each
// change re-applied (and logged) every activation setting.
TEST(ActivationController, OnlyItsOwnSettingsReconfigureIt) {
    ActivationFixture f;
    f.start();
    ASSERT_EQ(f.log.count("Configure F4 activation"), 1);
    // Five writes to a window-frame key, as a drag of the settings window stores them. None of
    // them may reconfigure F4.
    for (int step = 0; step < 5; ++step) f.set("NSWindow Frame Tilio.Settings", std::to_string(step) + " 0 680 500");
    EXPECT_EQ(f.log.count("Configure F4 activation"), 1) << "a frame is not an activation setting";

    // Turning F4 off is one of its own settings, so it logs a second configuration line, this one
    // with enabled=false.
    f.set(TilioActivationController::f4HotKeyEnabledKey, false);
    EXPECT_EQ(f.log.count("Configure F4 activation: enabled=false"), 1);
    EXPECT_FALSE(f.controller->isF4HotKeyInstalled());
    // The corner key changes only the corner. The F4 configuration count stays at two: one from
    // start plus one from the F4 change.
    f.set(TilioActivationController::hotCornerKey, "bottomLeft");
    EXPECT_EQ(f.controller->activeHotCorner(), TilioHotCorner::bottomLeft);
    EXPECT_EQ(f.log.count("Configure F4 activation"), 2) << "the corner leaves F4 alone";
}

TEST(ActivationController, F4SettingInstallsAndRemovesTheHotKeyAndTheTapLive) {
    ActivationFixture f;
    // Without Accessibility trust the hot key still installs but the tap does not, and each
    // outcome is logged once.
    f.trust.trusted = false;
    f.start();
    EXPECT_TRUE(f.controller->isF4HotKeyInstalled());
    EXPECT_NE(f.hotKeys.find(118, 0), nullptr);
    EXPECT_FALSE(f.controller->isF4EventTapInstalled());
    EXPECT_EQ(f.log.count("F4 event tap not installed because Accessibility is not granted"), 1);
    EXPECT_EQ(f.log.count("Configure F4 activation: enabled=true, accessibility=false"), 1);

    // Trust granted in the system's settings; the program becomes active again.
    f.trust.trusted = true;
    // The controller checks trust again when the program becomes active, so posting that
    // notification and running the queue installs the tap.
    f.environment.center.post(TilioActivationController::applicationDidBecomeActiveNotification);
    f.scheduler.runUntilIdle();
    EXPECT_TRUE(f.controller->isF4EventTapInstalled());
    EXPECT_EQ(f.log.count("Installed F4 event tap: mask=17408"), 1);

    // Turning F4 off takes down both the hot key and the tap. The fakes' maps lose the
    // registration and the tap, and each removal is logged once.
    f.set(TilioActivationController::f4HotKeyEnabledKey, false);
    EXPECT_FALSE(f.controller->isF4HotKeyInstalled());
    EXPECT_FALSE(f.controller->isF4EventTapInstalled());
    EXPECT_TRUE(f.tap.taps.empty());
    EXPECT_EQ(f.hotKeys.find(118, 0), nullptr);
    EXPECT_EQ(f.log.count("Uninstalled F4 Carbon hotkey"), 1);
    EXPECT_EQ(f.log.count("Uninstalled F4 event tap"), 1);

    // Turning it back on reinstalls both; the tap comes back now because trust is still granted.
    f.set(TilioActivationController::f4HotKeyEnabledKey, true);
    EXPECT_TRUE(f.controller->isF4HotKeyInstalled());
    EXPECT_TRUE(f.controller->isF4EventTapInstalled());
}

TEST(ActivationController, RefusedHotKeyAndTapAreLoggedAndRetriedAtTheNextConfiguration) {
    ActivationFixture f;
    // The fake refuses F4 with no modifiers and returns status 10, which the log line echoes. The
    // tap refuses creation, so start() logs both failures.
    f.hotKeys.refusals[{118, 0}] = 10;
    f.tap.refuses = true;
    f.start();
    EXPECT_EQ(f.log.count("Failed to register F4 Carbon hotkey: status=10"), 1);
    EXPECT_EQ(f.log.count("Failed to create F4 event tap despite Accessibility being granted"), 1);

    f.hotKeys.refusals.clear();
    f.tap.refuses = false;
    // Any settings write reconfigures, which tries F4 and the tap again. The refused shortcut in a
    // later test is not retried on such writes.
    f.set("Tilio.someOtherSetting", 1);
    EXPECT_TRUE(f.controller->isF4HotKeyInstalled());
    EXPECT_TRUE(f.controller->isF4EventTapInstalled());
}

TEST(ActivationController, NoGlobalKeysInTheSessionMeansNoRegistrationAttempts) {
    ActivationFixture f;
    // With global keys unavailable, registerHotKey is never called. That holds even after a later
    // setting triggers another configuration, so no failure is logged.
    f.hotKeys.available = false;
    f.start();
    f.set(TilioActivationController::debugLoggingEnabledKey, true);
    EXPECT_EQ(f.hotKeys.registerCalls, 0);
    EXPECT_EQ(f.log.count("Failed to register"), 0);
}

TEST(ActivationController, ShortcutTriggersOnReleaseAndFollowsItsStoredForm) {
    ActivationFixture f;
    f.start();
    ASSERT_NE(f.hotKeys.find(49, 2048), nullptr) << "Option-Space by default";

    // Command-Shift with key code 0 replaces Option-Space; the old pair is gone once the queue has
    // run.
    f.shortcuts.setShortcut(TilioActivationController::showLaunchPanelShortcutName,
                            KeyboardShortcut{0, KeyboardShortcut::commandModifier | KeyboardShortcut::shiftModifier});
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.hotKeys.find(49, 2048), nullptr);
    // The fake press calls pressed and then released, so one show here follows from either
    // handler. The pair (0, 768) is what got registered for Command-Shift.
    ASSERT_TRUE(f.hotKeys.press(0, 768));
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 1);
    // The shortcut is stored under the registry's key for showLaunchPanel and reads back as the
    // same key code and modifiers.
    auto stored = f.environment.defaults.object(KeyboardShortcutRegistry::defaultsKey("showLaunchPanel"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(KeyboardShortcut::fromPlist(*stored), (KeyboardShortcut{0, 768}));

    f.shortcuts.setShortcut(TilioActivationController::showLaunchPanelShortcutName, std::nullopt);
    EXPECT_TRUE(f.hotKeys.registrations.size() == 1) << "only F4 is left";
    // Resetting restores Option-Space without running the queue in between.
    f.shortcuts.resetToDefault(TilioActivationController::showLaunchPanelShortcutName);
    EXPECT_NE(f.hotKeys.find(49, 2048), nullptr);
}

TEST(ActivationController, TrackpadSettingStartsAndStopsTheMonitorWhichLivesUntilStop) {
    ActivationFixture f;
    // One device with family 128 and id 1, surface and built-in left unknown, and start status 0.
    f.touch->devices = {{128, std::nullopt, std::nullopt, 1}};
    f.start();
    auto* monitor = f.controller->globalTrackpadGestureMonitor();
    ASSERT_NE(monitor, nullptr) << "made even while the gesture is off";
    EXPECT_FALSE(monitor->isListening());

    f.set(TilioActivationController::globalTrackpadGestureEnabledKey, true);
    EXPECT_TRUE(monitor->isListening());
    // An unrelated write runs the configuration again. loads staying at 1 shows the support was
    // not unloaded and reloaded.
    f.set("Tilio.someOtherSetting", 2);
    EXPECT_EQ(f.touch->loads, 1) << "an unchanged configuration keeps the monitor running";

    // Frames from the device reach onTrackpadGestureEvent on the main queue.
    std::vector<MultitouchContact> frame;
    // Four contacts at the corners of a square around (0.5, 0.5), each x and y either 0.4 or 0.6.
    for (int i = 0; i < 4; ++i)
        frame.push_back({i + 1, 4, 0.5f + (i % 2 ? 0.1f : -0.1f), 0.5f + (i < 2 ? 0.1f : -0.1f)});
    f.touch->current->sendFrame(0, frame);
    // Ten virtual milliseconds pass between the two frames.
    f.scheduler.advance(0.01);
    for (auto& contact : frame) {
        // Each contact moves 15% toward the centre, e.g. x 0.6 becomes 0.5 + 0.1 × 0.85 = 0.585.
        // The square shrinks, and the only event is the start of a pinch in.
        contact.x = 0.5f + (contact.x - 0.5f) * 0.85f;
        contact.y = 0.5f + (contact.y - 0.5f) * 0.85f;
    }
    f.touch->current->sendFrame(0, frame);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.gestures,
              std::vector<TilioGlobalTrackpadGestureEvent>{
                  TilioGlobalTrackpadGestureEvent::began(TilioGlobalTrackpadGestureDirection::pinchIn)});

    // Disabling keeps the same monitor object but stops it listening and unloads the support, so
    // liveSupports drops to 0.
    f.set(TilioActivationController::globalTrackpadGestureEnabledKey, false);
    EXPECT_EQ(f.controller->globalTrackpadGestureMonitor(), monitor);
    EXPECT_FALSE(monitor->isListening());
    EXPECT_EQ(f.touch->liveSupports, 0);

    // Only stop() destroys the monitor.
    f.controller->stop();
    EXPECT_EQ(f.controller->globalTrackpadGestureMonitor(), nullptr);
}

// Platform callbacks hold the controller without owning it: destroying it
// must take every one of them down first.
TEST(ActivationController, DestructionRemovesEveryCallbackItInstalled) {
    ActivationFixture f;
    // This device streams frames from its own reader thread once started, so destruction has to
    // stop a running stream.
    f.touch->devices = {{128, std::nullopt, std::nullopt, 1, 0, true}};
    f.environment.defaults.set(TilioActivationController::globalTrackpadGestureEnabledKey, true);
    f.environment.defaults.set(TilioActivationController::hotCornerKey, "topRight");
    f.start();
    ASSERT_TRUE(f.controller->isF4HotKeyInstalled());
    ASSERT_TRUE(f.controller->isF4EventTapInstalled());
    ASSERT_TRUE(f.controller->isHotCornerMonitorInstalled());
    ASSERT_TRUE(f.controller->globalTrackpadGestureMonitor()->isListening());

    f.pressF4();  // queued, not yet run
    // Resetting the controller must remove the F4 registration, the tap, every mouse monitor and
    // the multitouch support. No frame may reach a callback after the support is released.
    f.controller.reset();
    EXPECT_EQ(f.hotKeys.find(118, 0), nullptr);
    EXPECT_TRUE(f.tap.taps.empty());
    EXPECT_TRUE(f.mouse.monitors.empty());
    EXPECT_EQ(f.touch->liveSupports, 0);
    EXPECT_EQ(f.touch->framesAfterRelease, 0);

    // What was already queued, and the shortcut that stays registered, find no controller.
    f.hotKeys.press(49, 2048);
    // The shortcut registry lives in the fixture, so Option-Space still fires after the controller
    // is gone. Draining the queue also runs the F4 press queued before reset(). All three must
    // find no controller, so shows stays 0.
    f.environment.defaults.set(TilioActivationController::hotCornerKey, "none");
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 0);
}

TEST(ActivationController, RegistersItsFourDefaults) {
    ActivationFixture f;
    f.start();
    auto& defaults = f.environment.defaults;
    // Each of the four keys reads back its registered value, even though none is stored.
    EXPECT_EQ(defaults.boolValue("Tilio.f4HotKey.enabled"), true);
    EXPECT_EQ(defaults.boolValue("Tilio.globalTrackpadGesture.enabled"), false);
    EXPECT_EQ(defaults.boolValue("Tilio.debugLogging.enabled"), false);
    EXPECT_EQ(defaults.string("Tilio.hotCorner"), "none");
    EXPECT_TRUE(defaults.persistentValues().empty()) << "registered, not stored";
}

// With another program holding Option-Space the shortcut looked set, never
// summoned, and every settings change (twice a minute) tried it again and
// logged "Failed to register ...". It is tried once per shortcut it gets.
TEST(ActivationController, ARefusedShortcutIsTriedOncePerChangeOfTheShortcut) {
    ActivationFixture f;
    constexpr const char* name = TilioActivationController::showLaunchPanelShortcutName;
    const std::string failure = "Failed to register keyboard shortcut showLaunchPanel: status=10";
    // Option-Space is refused from the start, so the registry marks the shortcut refused rather
    // than registered.
    f.hotKeys.refusals[{49, 2048}] = 10;
    f.start();
    EXPECT_FALSE(f.shortcuts.isRegistered(name));
    EXPECT_TRUE(f.shortcuts.isRefused(name));
    // Register calls so far, F4's included; every later count is taken relative to this.
    const int attempts = f.hotKeys.registerCalls;

    // Some setting is stored every 30 s for 40 minutes; meanwhile the other program lets the key go.
    int stored = 0;
    // One write every 30 s over two 20-minute spans gives 2400 / 30 = 80 writes.
    CancelHandle writer = f.scheduler.postRepeating(30, [&] { f.environment.defaults.set("Tilio.someOtherSetting", ++stored); });
    f.scheduler.advance(20 * 60);
    // Half way through, the key becomes free, yet with no new shortcut nothing tries it again.
    f.hotKeys.refusals.clear();
    f.scheduler.advance(20 * 60);
    writer.cancel();
    EXPECT_EQ(stored, 80);
    EXPECT_EQ(f.hotKeys.registerCalls, attempts) << "no attempt without a new shortcut";
    EXPECT_EQ(f.log.count(failure), 1);
    EXPECT_TRUE(f.shortcuts.isRefused(name));

    // Each new shortcut is one attempt; the first one again is tried once more.
    f.hotKeys.refusals[{0, KeyboardShortcut::commandModifier}] = 10;
    // A new shortcut that is also refused costs exactly one call and stays refused.
    f.shortcuts.setShortcut(name, KeyboardShortcut{0, KeyboardShortcut::commandModifier});
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.hotKeys.registerCalls, attempts + 1);
    EXPECT_TRUE(f.shortcuts.isRefused(name));
    // Going back to Option-Space, now free, is a change of shortcut and so one more attempt, and
    // this time it succeeds.
    f.shortcuts.setShortcut(name, KeyboardShortcut{49, 2048});
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.hotKeys.registerCalls, attempts + 2);
    EXPECT_TRUE(f.shortcuts.isRegistered(name));
    EXPECT_FALSE(f.shortcuts.isRefused(name));
    ASSERT_TRUE(f.hotKeys.press(49, 2048));
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 1);
    // F4 summons whatever became of the shortcut.
    f.scheduler.advance(1);
    // A second later, past the gate, F4 still shows the panel.
    ASSERT_TRUE(f.pressF4());
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.shows, 2);
}

// The General pane's "Grant Access" reaches the platform through the controller.
TEST(ActivationController, RequestingAccessibilityLogsAndAsksThePlatform) {
    // No fixture is needed: the static call uses only the trust object, and LogCapture collects
    // its log line.
    LogCapture log;
    FakeAccessibilityTrust trust;
    TilioActivationController::requestAccessibilityAccess(trust);
    EXPECT_EQ(trust.requests, 1);
    EXPECT_EQ(log.count("Requesting Accessibility access"), 1);
}
