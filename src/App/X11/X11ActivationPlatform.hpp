#pragma once

#include <memory>
#include <string>

#include "App/TilioActivationController.hpp"
#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Platform/X11/X11AccessibilityTrust.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11HotKeyRegistrar.hpp"
#include "Platform/X11/X11KeyEventTap.hpp"
#include "Platform/X11/X11MouseEventMonitor.hpp"
#include "Platform/X11/X11ScreenList.hpp"

namespace tilio {

class Scheduler;
class UserDefaults;

// Everything the activation controller needs, on an X11 display, with
// touchpad frames from the kernel's input devices. Without a usable display
// the keys and the hot corner stay off (said once in the log) and the pinch
// still works. Makes its shortcut registry the shared one. Keep it alive
// longer than the controller it serves.
class X11ActivationPlatform {
public:
    explicit X11ActivationPlatform(Scheduler& scheduler, UserDefaults& defaults, const std::string& display = {});
    ~X11ActivationPlatform();

    TilioActivationController::Platform platform();
    bool hasDisplay() const { return connection_ != nullptr; }
    KeyboardShortcutRegistry& shortcuts() { return *shortcuts_; }
    X11HotKeyRegistrar& hotKeys() { return *hotKeys_; }

private:
    Scheduler& scheduler_;
    std::shared_ptr<X11Connection> connection_;
    std::unique_ptr<X11HotKeyRegistrar> hotKeys_;
    std::unique_ptr<X11KeyEventTap> tap_;
    std::unique_ptr<X11AccessibilityTrust> trust_;
    std::unique_ptr<X11ScreenList> screens_;
    std::unique_ptr<X11MouseEventMonitor> mouse_;
    std::unique_ptr<KeyboardShortcutRegistry> shortcuts_;
};

}  // namespace tilio
