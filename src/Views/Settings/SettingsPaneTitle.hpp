/*
 * Maps each settings pane to its title, translated by TilioL10n into the stored interface
 * language.
 */
#pragma once

#include <string>

#include "Support/TilioL10n.hpp"
#include "Views/Settings/Core/SettingsPane.hpp"

namespace tilio {

// A pane's title in the stored interface language.
inline std::string settingsPaneTitle(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general: return TilioL10n::localizedString("General");
    case SettingsPane::appearance: return TilioL10n::localizedString("Appearance");
    case SettingsPane::uninstaller: return TilioL10n::localizedString("Uninstaller");
    case SettingsPane::hiddenApps: return TilioL10n::localizedString("Hidden Apps");
    case SettingsPane::advanced: return TilioL10n::localizedString("Advanced");
    case SettingsPane::about: return TilioL10n::localizedString("About");
    }
    // Reached only for a value outside the listed cases, which gets an empty title.
    return {};
}

}  // namespace tilio
