/*
 * Assembles TilioActivationController from the fake platform pieces and a ManualScheduler, with
 * the process's settings and notification centre swapped for private ones. start() builds and
 * starts the controller, then drains the queue. set() writes a setting and drains the queue again,
 * so every check sees the controller after it has reacted. The callbacks count shows and collect
 * gesture events for the tests to read.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActivationFakes.hpp"
#include "App/TilioActivationController.hpp"
#include "FakeMultitouchSupport.hpp"
#include "LogCapture.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"

namespace tilio::testing {

// In-memory settings and a private notification centre, installed as the
// process's own for the fixture's lifetime.
struct ProcessEnvironment {
    NotificationCenter center;
    UserDefaults defaults;
    // Installed as the process defaults on construction and cleared in reverse order on
    // destruction, so no global is left pointing at these members.
    ProcessEnvironment() {
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
    }
    ~ProcessEnvironment() {
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
    }
};

// A controller over fake platform pieces, on virtual time.
struct ActivationFixture {
    // Declared first, so it is destroyed last and still captures what is logged while the rest is
    // torn down.
    LogCapture log;
    ProcessEnvironment environment;
    ManualScheduler scheduler;
    FakeHotKeyRegistrar hotKeys;
    FakeKeyEventTap tap;
    FakeAccessibilityTrust trust;
    FakeMouseEventMonitor mouse;
    FakeScreenList screens;
    // Built after hotKeys and environment, which it refers to; the declaration order guarantees
    // that.
    KeyboardShortcutRegistry shortcuts{&hotKeys, environment.defaults};
    std::shared_ptr<FakeMultitouchState> touch = std::make_shared<FakeMultitouchState>();
    int shows = 0;
    std::function<void()> duringShow;  // what a show does besides being counted
    std::vector<TilioGlobalTrackpadGestureEvent> gestures;
    // Declared last, so it is destroyed before the fakes it points into.
    std::unique_ptr<TilioActivationController> controller;

    void start() {
        TilioActivationController::Platform platform;
        platform.hotKeys = &hotKeys;
        platform.eventTap = &tap;
        platform.accessibility = &trust;
        platform.mouse = &mouse;
        platform.screens = &screens;
        platform.shortcuts = &shortcuts;
        // Each load makes a new FakeMultitouchSupport over the shared touch state.
        platform.multitouch = FakeMultitouchSupport::loader(touch);
        platform.scheduler = &scheduler;
        controller = std::make_unique<TilioActivationController>(
            TilioActivationController::Callbacks{
                [this] {
                    ++shows;
                    if (duringShow) duringShow();
                },
                [] {},
                [this](const TilioGlobalTrackpadGestureEvent& event) { gestures.push_back(event); }},
            platform);
        controller->start();
        // Drains what start() queued, such as the first configuration.
        scheduler.runUntilIdle();
    }
    // Changes a setting and lets the controller see the change.
    void set(const std::string& key, PlistValue value) {
        environment.defaults.set(key, std::move(value));
        scheduler.runUntilIdle();
    }
    bool pressF4() { return hotKeys.press(KeyboardShortcut::f4Key, 0); }
};

}  // namespace tilio::testing
