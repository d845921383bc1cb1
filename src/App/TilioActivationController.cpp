/*
 * Turns four kinds of input into one "show the panel" request: an F4 hot key, an event tap for F4
 * and other launcher keys (used only when Accessibility is granted), a global trackpad gesture
 * monitor and a hot corner. start() reads the stored settings and installs each source;
 * defaultsDidChange and the did-become-active notification reconfigure them later, and stop()
 * removes them all. Every source calls triggerFromInput, which records the input time and posts
 * showLaunchPanelIfNeeded to the scheduler. There, inputs that come within activationInterval of
 * the last accepted one are dropped before onShow is called. Posted work and observers reach the
 * controller only through a weak pointer to self_, which the destructor resets after stop().
 */
#include "App/TilioActivationController.hpp"

#include <string>
#include <utility>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/UserDefaults.hpp"

namespace tilio {

namespace {

constexpr const char* activationLog = "Activation";
constexpr std::uint32_t legacyF4SpecialKeyTypes[] = {13, 129};
constexpr std::int16_t auxiliaryControlButtonsSubtype = 8;
constexpr std::int64_t specialKeyDownState = 10;
constexpr std::int64_t launcherKeyCode = 177;

const char* boolText(bool value) { return value ? "true" : "false"; }

void info(const std::string& message) { Logger::shared().info(activationLog, message); }
void error(const std::string& message) { Logger::shared().error(activationLog, message); }

}  // namespace

TilioActivationController::TilioActivationController(Callbacks callbacks, Platform platform)
    : callbacks_(std::move(callbacks)),
      platform_(std::move(platform)),
      self_(std::make_shared<TilioActivationController*>(this)) {
    // Registered defaults are what the boolForKey and stringForKey calls return while the user has
    // stored nothing for a key.
    registerDefaultPreferences();
}

TilioActivationController::~TilioActivationController() {
    stop();
    self_.reset();
}

Scheduler& TilioActivationController::scheduler() const {
    // Without an injected scheduler, the main scheduler serves timers, observer delivery and
    // posted activation.
    return platform_.scheduler ? *platform_.scheduler : Scheduler::main();
}

void TilioActivationController::registerDefaultPreferences() {
    UserDefaults::standard().registerDefaults({
        {f4HotKeyEnabledKey, true},
        {globalTrackpadGestureEnabledKey, false},
        {debugLoggingEnabledKey, false},
        {hotCornerKey, "none"},
    });
}

void TilioActivationController::requestAccessibilityAccess(AccessibilityTrust& trust) {
    info("Requesting Accessibility access");
    trust.requestTrust();
}

bool TilioActivationController::isDebugLoggingEnabled() const {
    return UserDefaults::standard().boolForKey(debugLoggingEnabledKey, false);
}

// --- start and stop ---------------------------------------------------------

void TilioActivationController::start() {
    std::weak_ptr<TilioActivationController*> weak = self_;
    auto& center = NotificationCenter::defaultCenter();
    // Both observers are delivered on the main queue of the scheduler() in use and call in only
    // while self_ is alive.
    defaultsObserver_ = center.addObserver(
        UserDefaults::didChangeNotification, nullptr,
        [weak](const Notification&) {
            if (auto self = weak.lock()) (*self)->defaultsDidChange();
        },
        NotificationCenter::Delivery::mainQueue, &scheduler());
    applicationDidBecomeActiveObserver_ = center.addObserver(
        applicationDidBecomeActiveNotification, nullptr,
        [weak](const Notification&) {
            // Each time the program becomes active, F4 is configured again, so a tap refused
            // earlier is tried once more.
            if (auto self = weak.lock()) (*self)->configureF4HotKeyFromDefaults();
        },
        NotificationCenter::Delivery::mainQueue, &scheduler());
    if (platform_.shortcuts) {
        platform_.shortcuts->declare(showLaunchPanelShortcutName, showLaunchPanelDefaultShortcut);
        platform_.shortcuts->onKeyUp(showLaunchPanelShortcutName, [weak] {
            if (auto self = weak.lock()) (*self)->triggerFromInput();
        });
    }
    // The settings are stored before configuring, so the first defaultsDidChange compares against
    // what start applied.
    appliedSettings_ = readSettings();
    configureF4HotKeyFromDefaults();
    configureGlobalTrackpadGestureFromDefaults();
    configureHotCornerFromDefaults();
}

TilioActivationController::Settings TilioActivationController::readSettings() {
    const UserDefaults& defaults = UserDefaults::standard();
    return {defaults.boolForKey(f4HotKeyEnabledKey, true), defaults.boolForKey(globalTrackpadGestureEnabledKey, false),
            defaults.stringForKey(hotCornerKey, "none")};
}

// Other settings change often (a window's frame while it is dragged): only a
// change of one of ours is applied, and F4 is tried again while a piece it
// should have is missing (refused earlier).
void TilioActivationController::defaultsDidChange() {
    const Settings now = readSettings();
    const Settings before = std::exchange(appliedSettings_, now);
    // A piece is counted as missing only when it could now be installed: the registrar reports
    // global keys available, or the process is trusted.
    const bool hotKeyMissing = !f4HotKey_ && platform_.hotKeys && platform_.hotKeys->isAvailable();
    const bool tapMissing = !f4EventTap_ && platform_.accessibility && platform_.accessibility->isProcessTrusted();
    // For example, with F4 enabled before and after but Accessibility granted since start,
    // tapMissing is true and F4 is configured again even though no setting of ours changed.
    if (now.f4HotKeyEnabled != before.f4HotKeyEnabled || (now.f4HotKeyEnabled && (hotKeyMissing || tapMissing)))
        configureF4HotKeyFromDefaults();
    if (now.globalTrackpadGestureEnabled != before.globalTrackpadGestureEnabled)
        configureGlobalTrackpadGestureFromDefaults();
    if (now.hotCorner != before.hotCorner) configureHotCornerFromDefaults();
}

void TilioActivationController::stop() {
    // Observers go first, so no notification reconfigures a source while it is being removed.
    defaultsObserver_.reset();
    applicationDidBecomeActiveObserver_.reset();
    uninstallF4HotKey();
    uninstallF4EventTap();
    if (globalTrackpadGestureMonitor_) globalTrackpadGestureMonitor_->stop();
    globalTrackpadGestureMonitor_.reset();
    uninstallHotCornerMonitor();
}

// --- F4 ---------------------------------------------------------------------

void TilioActivationController::configureF4HotKeyFromDefaults() {
    const bool enabled = UserDefaults::standard().boolForKey(f4HotKeyEnabledKey, true);
    const bool trusted = platform_.accessibility && platform_.accessibility->isProcessTrusted();
    info(std::string("Configure F4 activation: enabled=") + boolText(enabled) + ", accessibility=" + boolText(trusted));
    // The hot key and the tap are installed side by side; shouldCaptureF4Event leaves plain F4 to
    // the hot key while it is registered.
    if (enabled) {
        installF4HotKey();
        installF4EventTapIfTrusted();
    } else {
        uninstallF4HotKey();
        uninstallF4EventTap();
    }
}

void TilioActivationController::installF4HotKey() {
    if (f4HotKey_) {
        TILIO_LOG_DEBUG(activationLog, "F4 Carbon hotkey already installed");
        return;
    }
    // Without global keys in this session the registrar has said so once already.
    if (!platform_.hotKeys || !platform_.hotKeys->isAvailable()) return;
    HotKeyRegistrar::Handlers handlers;
    // The hot key and the event tap both lead to triggerFromInput, so one key caught by both still
    // ends in at most one show, thanks to the repeat gate.
    handlers.pressed = [this] { triggerFromInput(); };
    auto registration = platform_.hotKeys->registerHotKey(KeyboardShortcut::f4Key, 0, std::move(handlers));
    if (!registration) {
        error("Failed to register F4 Carbon hotkey: status=" + std::to_string(registration.error().code));
        return;
    }
    // f4HotKey_ holds the registration only on success, so a failed attempt is retried by the next
    // configure.
    f4HotKey_ = registration.value();
    info("Installed F4 Carbon hotkey");
}

void TilioActivationController::uninstallF4HotKey() {
    if (!f4HotKey_) return;
    platform_.hotKeys->unregisterHotKey(*f4HotKey_);
    f4HotKey_.reset();
    info("Uninstalled F4 Carbon hotkey");
}

void TilioActivationController::installF4EventTapIfTrusted() {
    if (f4EventTap_) {
        TILIO_LOG_DEBUG(activationLog, "F4 event tap already installed");
        return;
    }
    if (!platform_.accessibility || !platform_.accessibility->isProcessTrusted()) {
        info("F4 event tap not installed because Accessibility is not granted");
        return;
    }
    std::optional<KeyEventTap::TapID> tap;
    if (platform_.eventTap)
        tap = platform_.eventTap->createTap(f4EventTapMask, [this](const KeyEventTap::Event& event) {
            return handleF4EventTap(event);
        });
    if (!tap) {
        error("Failed to create F4 event tap despite Accessibility being granted");
        return;
    }
    // The tap is stored before it is enabled; handleF4EventTap reads f4EventTap_ to re-enable it.
    f4EventTap_ = tap;
    platform_.eventTap->enable(*tap, true);
    info("Installed F4 event tap: mask=" + std::to_string(f4EventTapMask));
}

void TilioActivationController::uninstallF4EventTap() {
    if (!f4EventTap_) return;
    platform_.eventTap->invalidate(*f4EventTap_);
    f4EventTap_.reset();
    info("Uninstalled F4 event tap");
}

bool TilioActivationController::handleF4EventTap(const KeyEventTap::Event& event) {
    // When the system disables the tap, it is switched back on and the event is passed on with
    // true, as for every event that is not captured.
    if (event.type == KeyEventTap::Event::tapDisabledByTimeout ||
        event.type == KeyEventTap::Event::tapDisabledByUserInput) {
        error("F4 event tap disabled by system: type=" + std::to_string(event.type) + "; re-enabling");
        if (f4EventTap_) platform_.eventTap->enable(*f4EventTap_, true);
        return true;
    }
    // The setting is read again for each event, so turning F4 off takes effect even before the tap
    // is removed; only a captured event returns false.
    if (UserDefaults::standard().boolForKey(f4HotKeyEnabledKey, true) && shouldCaptureF4Event(event)) {
        if (isDebugLoggingEnabled()) info("Captured F4 activation event: type=" + std::to_string(event.type));
        triggerFromInput();
        return false;
    }
    return true;
}

bool TilioActivationController::shouldCaptureF4Event(const KeyEventTap::Event& event) const {
    const bool debug = isDebugLoggingEnabled();
    const bool hotKeyInstalled = f4HotKey_.has_value();
    if (event.type == KeyEventTap::Event::keyDown) {
        if (debug)
            info("Entered F4 event matcher: type=keyDown, keyCode=" + std::to_string(event.keyCode) +
                 ", carbonHotkeyInstalled=" + boolText(hotKeyInstalled));
        const bool f4 = event.keyCode == KeyboardShortcut::f4Key;
        // A key down is considered only for F4 or launcherKeyCode; the launcher key is always
        // captured, while F4 only while no hot key is registered.
        if (!f4 && event.keyCode != launcherKeyCode) return false;
        if (debug) info(std::string("Observed keyDown F4: carbonHotkeyInstalled=") + boolText(hotKeyInstalled));
        // Plain F4 belongs to the hot key while it is registered.
        return f4 ? !hotKeyInstalled : true;
    }
    // System-defined events must carry readable data and the auxiliaryControlButtonsSubtype before
    // their data1 is looked at.
    if (event.type == systemDefinedEventType) {
        if (!event.isReadable) {
            if (debug) info("Entered F4 event matcher: type=systemDefined, unable to bridge CGEvent to NSEvent");
            return false;
        }
        const std::int64_t data1 = event.data1;
        if (debug)
            info("Entered F4 event matcher: type=systemDefined, subtype=" + std::to_string(event.subtype) +
                 ", data1=" + std::to_string(data1) + ", data2=" + std::to_string(event.data2));
        if (event.subtype != auxiliaryControlButtonsSubtype) return false;
        // keyType takes bits 16–31 of data1's low 32 bits and keyState takes bits 8–15. For
        // example, data1 = 0x000D0A00 gives keyType 13 and keyState 10, which is captured; the
        // same data1 with 0x0B in bits 8–15 gives keyState 11, which is not.
        const std::int64_t keyType = static_cast<std::int64_t>((static_cast<std::uint64_t>(data1) & 0xFFFFFFFFu) >> 16);
        const std::int64_t keyState = (data1 >> 8) & 0xFF;
        const bool launcherKey = keyType == legacyF4SpecialKeyTypes[0] || keyType == legacyF4SpecialKeyTypes[1];
        if (debug) {
            const std::string fields = "subtype=" + std::to_string(event.subtype) + ", data1=" +
                                       std::to_string(data1) + ", keyType=" + std::to_string(keyType) +
                                       ", keyState=" + std::to_string(keyState);
            info(launcherKey ? "Observed F4 special-key system event: " + fields
                             : "Observed other system-defined aux event: " + fields);
        }
        return launcherKey && keyState == specialKeyDownState;
    }
    if (debug) info("Entered F4 event matcher: type=" + std::to_string(event.type) + ", unsupported event type");
    return false;
}

// --- trackpad ---------------------------------------------------------------

void TilioActivationController::configureGlobalTrackpadGestureFromDefaults() {
    TilioGlobalTrackpadGestureMonitor::Configuration configuration;
    configuration.isEnabled = UserDefaults::standard().boolForKey(globalTrackpadGestureEnabledKey, false);

    // The monitor is built once and reused; later calls only change its configuration and whether
    // it listens.
    if (!globalTrackpadGestureMonitor_) {
        std::weak_ptr<TilioActivationController*> weak = self_;
        globalTrackpadGestureMonitor_ = std::make_unique<TilioGlobalTrackpadGestureMonitor>(
            configuration,
            [weak](const TilioGlobalTrackpadGestureEvent& event) {
                // The event is forwarded only while the controller lives and an
                // onTrackpadGestureEvent callback is set.
                auto self = weak.lock();
                if (self && (*self)->callbacks_.onTrackpadGestureEvent) (*self)->callbacks_.onTrackpadGestureEvent(event);
            },
            platform_.multitouch, scheduler());
    }
    auto& monitor = *globalTrackpadGestureMonitor_;
    const bool changed = !(monitor.configuration() == configuration);
    const bool wasListening = monitor.isListening();
    monitor.setConfiguration(configuration);
    // Disabling stops the monitor but keeps the object, so enabling it again only restarts it.
    if (!configuration.isEnabled) {
        monitor.stop();
        return;
    }
    // A listening monitor whose configuration changed is restarted, so the new configuration
    // applies; an unchanged one keeps listening.
    if (changed && wasListening) monitor.stop();
    if (!monitor.isListening()) monitor.start();
}

// --- hot corner -------------------------------------------------------------

void TilioActivationController::configureHotCornerFromDefaults() {
    auto stored = UserDefaults::standard().string(hotCornerKey);
    // No stored value, or a raw value that names no corner, means none, which removes the mouse
    // monitors.
    const TilioHotCorner corner = stored ? tilioHotCornerFromRawValue(*stored).value_or(TilioHotCorner::none)
                                         : TilioHotCorner::none;
    // Only a new corner forgets where the pointer was: any other setting may
    // change while it rests in the corner without re-arming it.
    if (corner != activeHotCorner_) pointerIsInsideHotCorner_ = false;
    activeHotCorner_ = corner;
    if (corner != TilioHotCorner::none) installHotCornerMonitor();
    else uninstallHotCornerMonitor();
}

void TilioActivationController::installHotCornerMonitor() {
    // The monitors are added only when neither exists and a mouse platform is given, so calling
    // this again with the corner already set adds no second pair.
    if (globalMouseMonitor_ || localMouseMonitor_ || !platform_.mouse) return;
    constexpr std::uint64_t mask = MouseEventMonitor::mouseMovedMask | MouseEventMonitor::leftMouseDraggedMask |
                                   MouseEventMonitor::rightMouseDraggedMask;
    // The handler ignores the event and reads the current pointer location, so the global and
    // local monitors behave the same.
    auto onMove = [this] {
        if (auto location = platform_.mouse->mouseLocation()) handleMouseLocation(*location);
    };
    globalMouseMonitor_ = platform_.mouse->addGlobalMonitor(mask, onMove);
    localMouseMonitor_ = platform_.mouse->addLocalMonitor(mask, onMove);
}

void TilioActivationController::uninstallHotCornerMonitor() {
    if (globalMouseMonitor_) platform_.mouse->removeMonitor(*globalMouseMonitor_);
    if (localMouseMonitor_) platform_.mouse->removeMonitor(*localMouseMonitor_);
    globalMouseMonitor_.reset();
    localMouseMonitor_.reset();
}

void TilioActivationController::handleMouseLocation(ScreenPoint point) {
    if (activeHotCorner_ == TilioHotCorner::none) return;
    const bool inside = isLocation(point, activeHotCorner_, platform_.screens ? platform_.screens->screens()
                                                                              : std::vector<ScreenRect>{});
    // The corner fires on entry only: it triggers once, then re-arms after a location outside it
    // is seen.
    if (inside && !pointerIsInsideHotCorner_) {
        triggerFromInput();
        pointerIsInsideHotCorner_ = true;
        return;
    }
    pointerIsInsideHotCorner_ = inside;
}

bool TilioActivationController::isLocation(ScreenPoint point, TilioHotCorner corner,
                                           const std::vector<ScreenRect>& screens) {
    const double d = hotCornerSize;
    for (const ScreenRect& frame : screens) {
        // A negative inset grows each screen by d on every side, so a point that overshoots the
        // edge slightly still counts. The first screen whose grown rect holds the point decides
        // the result. For example, with a screen from (0,0) to (1440,900), a point with x ≤ d and
        // y ≥ 900 − d is topLeft, because y grows upward here.
        if (!frame.insetBy(-d, -d).contains(point)) continue;
        const bool left = point.x <= frame.minX() + d;
        const bool right = point.x >= frame.maxX() - d;
        const bool top = point.y >= frame.maxY() - d;
        const bool bottom = point.y <= frame.minY() + d;
        switch (corner) {
            case TilioHotCorner::none: return false;
            case TilioHotCorner::topLeft: return left && top;
            case TilioHotCorner::topRight: return right && top;
            case TilioHotCorner::bottomLeft: return left && bottom;
            case TilioHotCorner::bottomRight: return right && bottom;
        }
        return false;
    }
    return false;
}

// --- activation -------------------------------------------------------------

void TilioActivationController::triggerFromInput() {
    // The gate measures the time between inputs: one key seen by both the hot key and the tap
    // is one input, however long the first show keeps the main queue busy.
    const double inputTime = scheduler().clock().now();
    std::weak_ptr<TilioActivationController*> weak = self_;
    // Showing is deferred to a posted task, so the input handler returns before the panel is
    // shown, and the task does nothing if the controller is gone by then.
    scheduler().post([weak, inputTime] {
        if (auto self = weak.lock()) (*self)->showLaunchPanelIfNeeded(inputTime);
    });
}

void TilioActivationController::showLaunchPanelIfNeeded(double inputTime) {
    // The tolerance keeps "exactly 0.35 s later" a repeat despite rounding.
    if (lastActivationTime_ && inputTime - *lastActivationTime_ <= activationInterval + 1e-9) {
        TILIO_LOG_DEBUG(activationLog, "Input " + std::to_string(inputTime - *lastActivationTime_) +
                                         " s after the last activation: a repeat, dropped");
        return;
    }
    TILIO_LOG_DEBUG(activationLog, "Input activates the panel, handled " +
                                     std::to_string(scheduler().clock().now() - inputTime) + " s after it came");
    // The time of the input is recorded rather than the time it was handled, so a slow first show
    // does not turn the same key, seen again through another source, into a second activation.
    lastActivationTime_ = inputTime;
    if (callbacks_.onShow) callbacks_.onShow();
}

}  // namespace tilio
