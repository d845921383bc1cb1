#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/TilioGlobalTrackpadGestureEvent.hpp"
#include "App/TilioGlobalTrackpadGestureMonitor.hpp"
#include "Models/TilioHotCorner.hpp"
#include "Platform/Input/AccessibilityTrust.hpp"
#include "Platform/Input/HotKeyRegistrar.hpp"
#include "Platform/Input/KeyEventTap.hpp"
#include "Platform/Input/KeyboardShortcut.hpp"
#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Platform/Input/MouseEventMonitor.hpp"
#include "Platform/Input/MultitouchSupport.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/ScreenList.hpp"
#include "Support/SettingsKeys.hpp"
#include "Support/TilioNotificationName.hpp"

namespace tilio {

class Scheduler;

// Turns the F4 / launcher key, the global shortcut and a screen hot corner
// into calls of `onShow`, at most one per 0.35 s (monotonic clock), and
// forwards four-finger pinch events to `onTrackpadGestureEvent`. Reads its
// settings from the standard user defaults and re-applies one when its key
// changes (F4 also while a refused piece is missing). Main thread only; every callback runs on the main queue.
// Destroying the controller stops it, so no platform callback outlives it.
class TilioActivationController {
public:
    struct Callbacks {
        std::function<void()> onShow;
        std::function<void()> onHide;
        std::function<void(const TilioGlobalTrackpadGestureEvent&)> onTrackpadGestureEvent;
    };
    // What the controller needs of the platform; a missing piece turns its mechanism off.
    struct Platform {
        HotKeyRegistrar* hotKeys = nullptr;
        KeyEventTap* eventTap = nullptr;
        AccessibilityTrust* accessibility = nullptr;
        MouseEventMonitor* mouse = nullptr;
        ScreenList* screens = nullptr;
        KeyboardShortcutRegistry* shortcuts = nullptr;
        MultitouchSupportLoader multitouch;
        Scheduler* scheduler = nullptr;  // Scheduler::main() when null
    };

    static constexpr const char* f4HotKeyEnabledKey = SettingsKeys::f4HotKeyEnabled;
    static constexpr const char* globalTrackpadGestureEnabledKey = SettingsKeys::globalTrackpadGestureEnabled;
    static constexpr const char* debugLoggingEnabledKey = SettingsKeys::debugLoggingEnabled;
    static constexpr const char* hotCornerKey = SettingsKeys::hotCorner;
    static constexpr const char* showLaunchPanelShortcutName = SettingsKeys::showLaunchPanelShortcut;
    static constexpr KeyboardShortcut showLaunchPanelDefaultShortcut = SettingsKeys::showLaunchPanelShortcutDefault;
    static constexpr const char* applicationDidBecomeActiveNotification =
        TilioNotificationName::applicationDidBecomeActive;

    static constexpr std::uint32_t systemDefinedEventType = 14;
    static constexpr std::uint64_t f4EventTapMask = (std::uint64_t{1} << 14) | (std::uint64_t{1} << 10);
    static constexpr double activationInterval = 0.35;
    static constexpr double hotCornerSize = 8;

    TilioActivationController(Callbacks callbacks, Platform platform);
    ~TilioActivationController();
    TilioActivationController(const TilioActivationController&) = delete;
    TilioActivationController& operator=(const TilioActivationController&) = delete;

    void start();
    void stop();

    static void registerDefaultPreferences();
    // Asks the platform to trust the program (its prompt, where it has one);
    // callers read the trust again afterwards. The General pane's "Grant Access".
    static void requestAccessibilityAccess(AccessibilityTrust& trust);

    // The first screen whose frame, grown by 8 points, holds the point decides.
    static bool isLocation(ScreenPoint point, TilioHotCorner corner, const std::vector<ScreenRect>& screens);
    // The F4 capture rule for one tapped event (diagnostics when debug logging is on).
    bool shouldCaptureF4Event(const KeyEventTap::Event& event) const;
    // The tap's callback: true passes the event on, false swallows it.
    bool handleF4EventTap(const KeyEventTap::Event& event);
    void handleMouseLocation(ScreenPoint point);
    void triggerFromInput();
    void showLaunchPanelIfNeeded(double inputTime);

    void configureF4HotKeyFromDefaults();
    void configureGlobalTrackpadGestureFromDefaults();
    void configureHotCornerFromDefaults();

    bool isF4HotKeyInstalled() const { return f4HotKey_.has_value(); }
    bool isF4EventTapInstalled() const { return f4EventTap_.has_value(); }
    bool isHotCornerMonitorInstalled() const { return globalMouseMonitor_ || localMouseMonitor_; }
    TilioHotCorner activeHotCorner() const { return activeHotCorner_; }
    bool pointerIsInsideHotCorner() const { return pointerIsInsideHotCorner_; }
    TilioGlobalTrackpadGestureMonitor* globalTrackpadGestureMonitor() const { return globalTrackpadGestureMonitor_.get(); }

private:
    // The settings the controller applies.
    struct Settings {
        bool f4HotKeyEnabled = true;
        bool globalTrackpadGestureEnabled = false;
        std::string hotCorner = "none";
    };
    static Settings readSettings();
    void defaultsDidChange();

    void installF4HotKey();
    void uninstallF4HotKey();
    void installF4EventTapIfTrusted();
    void uninstallF4EventTap();
    void installHotCornerMonitor();
    void uninstallHotCornerMonitor();
    bool isDebugLoggingEnabled() const;
    Scheduler& scheduler() const;

    Callbacks callbacks_;
    Platform platform_;
    ObserverToken defaultsObserver_;
    ObserverToken applicationDidBecomeActiveObserver_;
    std::optional<HotKeyRegistrar::HotKeyID> f4HotKey_;
    std::optional<KeyEventTap::TapID> f4EventTap_;
    std::unique_ptr<TilioGlobalTrackpadGestureMonitor> globalTrackpadGestureMonitor_;
    std::optional<MouseEventMonitor::MonitorID> globalMouseMonitor_;
    std::optional<MouseEventMonitor::MonitorID> localMouseMonitor_;
    Settings appliedSettings_;
    TilioHotCorner activeHotCorner_ = TilioHotCorner::none;
    bool pointerIsInsideHotCorner_ = false;
    std::optional<double> lastActivationTime_;  // monotonic seconds; none before the first activation
    // Work queued for later holds this weakly: it does nothing once the controller is gone.
    std::shared_ptr<TilioActivationController*> self_;
};

}  // namespace tilio
