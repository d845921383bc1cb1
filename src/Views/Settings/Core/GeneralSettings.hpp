#pragma once

#include <array>
#include <string>
#include <utility>

#include "Models/TilioHotCorner.hpp"

namespace tilio::GeneralSettings {

// The F4 row's description (English source text) for the switch and the
// Accessibility trust.
const char* f4HotKeyDescriptionKey(bool f4HotKeyEnabled, bool accessibilityGranted);
// "Grant Access" stands beside the F4 switch only while it is on and trust is missing.
inline bool showsF4GrantAccess(bool f4HotKeyEnabled, bool accessibilityGranted) {
    return f4HotKeyEnabled && !accessibilityGranted;
}

// The shortcut row's description (English source text): it says so when
// another program holds the recorded combination.
inline const char* shortcutDescriptionKey(bool refused) {
    return refused ? "Another app is using this shortcut. Record a different one." : "Show Tilio from anywhere.";
}

// The hot-corner picker's entries in order: the case and its English text.
inline constexpr std::array<std::pair<TilioHotCorner, const char*>, 5> hotCornerEntries{{
    {TilioHotCorner::none, "None"},
    {TilioHotCorner::topLeft, "Top Left"},
    {TilioHotCorner::topRight, "Top Right"},
    {TilioHotCorner::bottomLeft, "Bottom Left"},
    {TilioHotCorner::bottomRight, "Bottom Right"},
}};

// The Dock icon preview's accessibility label, English: "%@ Dock icon" filled
// with "Minimal" or "Default" (those two words stay English).
std::string dockIconAccessibilityLabel(bool minimal, const std::string& languageRaw);

}  // namespace tilio::GeneralSettings
