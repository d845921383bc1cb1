#pragma once

#include "Platform/Input/KeyboardShortcut.hpp"
#include "Platform/TilioDockIconPreference.hpp"

// The user-defaults keys of the program's settings, with the value each reader
// assumes while the key is absent. Every reader of a key uses the same default.
// The background's keys are backgroundKeys (Models/TilioBackgroundStyle.hpp).
namespace tilio::SettingsKeys {

inline constexpr const char* appLanguage = "Tilio.appLanguage";                      // "system"
inline constexpr const char* showMenuBarIcon = "Tilio.showMenuBarIcon";              // true
inline constexpr const char* f4HotKeyEnabled = "Tilio.f4HotKey.enabled";             // true
inline constexpr const char* globalTrackpadGestureEnabled = "Tilio.globalTrackpadGesture.enabled";  // false
inline constexpr const char* hotCorner = "Tilio.hotCorner";                          // "none"
inline constexpr const char* debugLoggingEnabled = "Tilio.debugLogging.enabled";     // false
inline constexpr const char* showMenuBarInLaunchPanel = "Tilio.showMenuBarInLaunchPanel";  // false
inline constexpr const char* launchSort = "Tilio.launchSort";                        // "default"
inline constexpr const char* dockIcon = TilioDockIconPreference::key;                // "standard"

// The global shortcut that toggles the panel: its name in the shortcut registry
// (stored under KeyboardShortcutRegistry::defaultsKey(name)) and its default, Alt+Space.
inline constexpr const char* showLaunchPanelShortcut = "showLaunchPanel";
inline constexpr KeyboardShortcut showLaunchPanelShortcutDefault{KeyboardShortcut::spaceKey,
                                                                 KeyboardShortcut::optionModifier};

inline constexpr bool showMenuBarIconDefault = true;
inline constexpr bool f4HotKeyEnabledDefault = true;
inline constexpr bool globalTrackpadGestureEnabledDefault = false;
inline constexpr const char* hotCornerDefault = "none";
inline constexpr const char* appLanguageDefault = "system";

}  // namespace tilio::SettingsKeys
