/*
 * Builds the X11 services on one display connection in dependency order, makes its shortcut
 * registry the shared one, and tears everything down in reverse. platform() hands out non-owning
 * pointers to these members.
 */
#include "App/X11/X11ActivationPlatform.hpp"

#include "Platform/Input/EvdevMultitouchSupport.hpp"

namespace tilio {

X11ActivationPlatform::X11ActivationPlatform(Scheduler& scheduler, UserDefaults& defaults, const std::string& display)
    : scheduler_(scheduler), connection_(X11Connection::open(scheduler, display)) {
    hotKeys_ = std::make_unique<X11HotKeyRegistrar>(connection_);
    tap_ = std::make_unique<X11KeyEventTap>(connection_);
    trust_ = std::make_unique<X11AccessibilityTrust>(*tap_);
    screens_ = std::make_unique<X11ScreenList>(connection_);
    mouse_ = std::make_unique<X11MouseEventMonitor>(connection_, *screens_);
    shortcuts_ = std::make_unique<KeyboardShortcutRegistry>(hotKeys_.get(), defaults);
    KeyboardShortcutRegistry::setShared(shortcuts_.get());
}

X11ActivationPlatform::~X11ActivationPlatform() {
    // The shared registry is cleared only while it is still this one, so a registry set by someone
    // else stays.
    if (KeyboardShortcutRegistry::shared() == shortcuts_.get()) KeyboardShortcutRegistry::setShared(nullptr);
    // Each service is released before what it borrows: the mouse before the screens, trust before
    // the tap, and the connection last.
    shortcuts_.reset();
    mouse_.reset();
    screens_.reset();
    trust_.reset();
    tap_.reset();
    hotKeys_.reset();
    connection_.reset();
}

TilioActivationController::Platform X11ActivationPlatform::platform() {
    TilioActivationController::Platform platform;
    // Without a connection the display services stay unset, while shortcuts, multitouch and the
    // scheduler are always filled in.
    if (connection_) {
        platform.hotKeys = hotKeys_.get();
        platform.eventTap = tap_.get();
        platform.accessibility = trust_.get();
        platform.mouse = mouse_.get();
        platform.screens = screens_.get();
    }
    platform.shortcuts = shortcuts_.get();
    platform.multitouch = EvdevMultitouchSupport::loader();
    platform.scheduler = &scheduler_;
    return platform;
}

}  // namespace tilio
