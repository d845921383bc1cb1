#pragma once

#include <functional>

#include "App/ActivationFakes.hpp"
#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Settings/SettingsPaneFixture.hpp"

namespace tilio::testing {

// The show-panel shortcut, Alt+Space until recorded otherwise, in a registry over a fake
// hot-key registrar; `openGeneral` opens General in `f` over it. A combination another
// program holds goes into `hotKeys.refusals` before.
struct RegisteredShortcut {
    SettingsPaneFixture& f;
    FakeHotKeyRegistrar hotKeys;
    KeyboardShortcutRegistry shortcuts{&hotKeys, f.defaults};

    explicit RegisteredShortcut(SettingsPaneFixture& fixture) : f(fixture) {}

    void openGeneral(std::function<void()> onKeyUp = [] {}) {
        shortcuts.declare("showLaunchPanel", KeyboardShortcut{49, 2048});
        shortcuts.onKeyUp("showLaunchPanel", std::move(onKeyUp));
        auto services = f.baseServices();
        services.shortcuts = &shortcuts;
        f.open(services, SettingsPane::general);
    }
};

}  // namespace tilio::testing
