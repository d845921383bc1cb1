/*
 * Chooses the F4 row's English text from the switch state and Accessibility trust, and builds the
 * Dock icon preview's label by formatting "%@ Dock icon" for the given language.
 */
#include "Views/Settings/Core/GeneralSettings.hpp"

#include "Support/TilioL10n.hpp"

namespace tilio::GeneralSettings {

const char* f4HotKeyDescriptionKey(bool f4HotKeyEnabled, bool accessibilityGranted) {
    if (!f4HotKeyEnabled) return "Turn on to open Tilio with the F4 or Launchpad key.";
    return accessibilityGranted ? "Open Tilio with the F4 or Launchpad key."
                                : "Grant Accessibility to capture the F4 or Launchpad key.";
}

std::string dockIconAccessibilityLabel(bool minimal, const std::string& languageRaw) {
    return TilioL10n::localizedFormat("%@ Dock icon", {minimal ? "Minimal" : "Default"}, languageRaw);
}

}  // namespace tilio::GeneralSettings
