/*
 * Lists the settings panes in sidebar order and maps each one to and from its stored case-name
 * string. Parsing compares the input with each pane's raw value in turn and yields nothing for an
 * unknown string.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tilio {

// The panes of the settings window, in sidebar order; stored by case name.
enum class SettingsPane { general, appearance, uninstaller, hiddenApps, advanced, about };

inline constexpr std::array<SettingsPane, 6> allSettingsPanes = {SettingsPane::general,   SettingsPane::appearance,
                                                                 SettingsPane::uninstaller, SettingsPane::hiddenApps,
                                                                 SettingsPane::advanced,  SettingsPane::about};

inline std::string_view rawValue(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return "general";
    case SettingsPane::appearance: return "appearance";
    case SettingsPane::uninstaller: return "uninstaller";
    case SettingsPane::hiddenApps: return "hiddenApps";
    case SettingsPane::advanced: return "advanced";
    case SettingsPane::about: return "about";
    }
    // Reached only for a value outside the six listed cases.
    return "general";
}

// The comparison is case-sensitive: "hiddenApps" yields SettingsPane::hiddenApps, while
// "HiddenApps" matches nothing and gives nullopt.
inline std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw) {
    for (SettingsPane pane : allSettingsPanes)
        if (rawValue(pane) == raw) return pane;
    return std::nullopt;
}

}  // namespace tilio
