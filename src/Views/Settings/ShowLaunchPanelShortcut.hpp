#pragma once

#include <optional>

#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/SettingsKeys.hpp"
#include "Views/Settings/SettingsServices.hpp"

namespace tilio::ShowLaunchPanelShortcut {

// The shortcut that toggles the panel, through the program's registry, or
// in the registry's stored form when the program runs without one.
inline KeyboardShortcutRegistry* registry(const SettingsServices& services) {
    return services.shortcuts ? services.shortcuts : KeyboardShortcutRegistry::shared();
}

inline std::optional<KeyboardShortcut> current(const SettingsServices& services, const UserDefaults& defaults) {
    constexpr const char* name = SettingsKeys::showLaunchPanelShortcut;
    if (auto* shortcuts = registry(services)) return shortcuts->shortcut(name);
    if (auto stored = defaults.object(KeyboardShortcutRegistry::defaultsKey(name)))
        return KeyboardShortcut::fromPlist(*stored);
    return SettingsKeys::showLaunchPanelShortcutDefault;
}

// A recording: the registry tries the shortcut again even when it is the stored one.
inline void store(const SettingsServices& services, UserDefaults& defaults, std::optional<KeyboardShortcut> shortcut) {
    constexpr const char* name = SettingsKeys::showLaunchPanelShortcut;
    if (auto* shortcuts = registry(services)) return shortcuts->record(name, shortcut);
    defaults.set(KeyboardShortcutRegistry::defaultsKey(name),
                 shortcut ? shortcut->toPlist() : PlistValue(PlistDictionary{}));
}

}  // namespace tilio::ShowLaunchPanelShortcut
