#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Platform/Result.hpp"

namespace tilio {

// A keyboard shortcut in its stored form: the original platform's virtual key
// code and modifier mask (Option-Space is 49 and 2048).
struct TilioBackupShortcut {
    std::int64_t carbonKeyCode = 0;
    std::int64_t carbonModifiers = 0;
    bool operator==(const TilioBackupShortcut&) const = default;
};

// The settings a backup carries. Texts are kept as stored; importing maps
// unknown values to defaults.
struct TilioBackupPreferences {
    bool showMenuBarIcon = true;
    bool f4HotKeyEnabled = true;
    bool debugLoggingEnabled = false;
    std::optional<TilioBackupShortcut> showLaunchPanelShortcut;
    std::string hotCorner = "none";
    std::string dockIcon = "standard";
    bool showMenuBarInLaunchPanel = false;
    std::string launchSort = "default";
    std::string backgroundStyle = "wallpaper";
    double wallpaperBlur = 24.0;
    double wallpaperDarken = 0.18;
    double imageBlur = 24.0;
    double imageDarken = 0.18;
    double glassStrength = 0.5;
    std::string solidPreset = "graphite";
    std::string solidCustomColor = "#171A22";

    bool operator==(const TilioBackupPreferences&) const = default;

    nlohmann::json toJson() const;
    // For NlohmannJsonAccess and SimdJsonAccess.
    template <class Access>
    static Result<TilioBackupPreferences> fromJson(typename Access::Value object);
};

}  // namespace tilio
