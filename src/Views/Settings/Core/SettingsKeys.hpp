#pragma once

// The user-defaults keys the settings panes edit, with the value each reader
// assumes while the key is absent. Every reader of a key uses the same default.
namespace tilio::SettingsKeys {

inline constexpr const char* appLanguage = "Tilio.appLanguage";                      // "system"
inline constexpr const char* showMenuBarIcon = "Tilio.showMenuBarIcon";              // true
inline constexpr const char* f4HotKeyEnabled = "Tilio.f4HotKey.enabled";             // true
inline constexpr const char* globalTrackpadGestureEnabled = "Tilio.globalTrackpadGesture.enabled";  // false
inline constexpr const char* hotCorner = "Tilio.hotCorner";                          // "none"
inline constexpr const char* debugLoggingEnabled = "Tilio.debugLogging.enabled";     // false
inline constexpr const char* showMenuBarInLaunchPanel = "Tilio.showMenuBarInLaunchPanel";  // false

inline constexpr const char* backgroundStyle = "Tilio.backgroundStyle";                    // "wallpaper"
inline constexpr const char* backgroundWallpaperBlur = "Tilio.backgroundWallpaperBlur";    // 24.0
inline constexpr const char* backgroundWallpaperDarken = "Tilio.backgroundWallpaperDarken";  // 0.18
inline constexpr const char* backgroundImageBlur = "Tilio.backgroundImageBlur";            // 24.0
inline constexpr const char* backgroundImageDarken = "Tilio.backgroundImageDarken";        // 0.18
inline constexpr const char* backgroundGlassStrength = "Tilio.backgroundGlassStrength";    // 0.5
inline constexpr const char* backgroundSolidPreset = "Tilio.backgroundSolidPreset";        // "graphite"
inline constexpr const char* backgroundSolidCustomColor = "Tilio.backgroundSolidCustomColor";  // "#171A22"
inline constexpr const char* backgroundCustomImagePath = "Tilio.backgroundCustomImagePath";  // ""

inline constexpr bool showMenuBarIconDefault = true;
inline constexpr bool f4HotKeyEnabledDefault = true;
inline constexpr bool globalTrackpadGestureEnabledDefault = false;
inline constexpr const char* hotCornerDefault = "none";
inline constexpr const char* appLanguageDefault = "system";

}  // namespace tilio::SettingsKeys
