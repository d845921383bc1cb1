#pragma once

#include <string>

#include "Models/TilioBackgroundStyle.hpp"
#include "Models/TilioSolidBackgroundPreset.hpp"
#include "Platform/Color.hpp"

namespace tilio {

class UserDefaults;

// The Appearance pane's reading and writing of the background settings. No
// stored value is clamped or rewritten unless the user acts.
namespace AppearanceSettings {

// A stored style or preset that names no case reads as wallpaper or graphite.
TilioBackgroundStyle style(const UserDefaults& defaults);
TilioSolidBackgroundPreset solidPreset(const UserDefaults& defaults);
// The stored custom colour, or the default custom colour when it does not parse.
Color customColor(const UserDefaults& defaults);
// Picking a colour: the preset becomes "custom", the text the colour's hex
// form ("#171A22" when it has none).
void setCustomColor(UserDefaults& defaults, const Color& color);
// Picking a swatch keeps the custom colour's text.
void selectPreset(UserDefaults& defaults, TilioSolidBackgroundPreset preset);
// The style's segment title and section footer (English source texts).
const char* styleTitleKey(TilioBackgroundStyle style);
const char* styleFooterKey(TilioBackgroundStyle style);
// A chosen image copied into place: path first, then the style.
void useCustomImage(UserDefaults& defaults, const std::string& path);
// Clears the path (the wallpaper style replaces the image style) and returns the old path.
std::string forgetCustomImage(UserDefaults& defaults);

}  // namespace AppearanceSettings

}  // namespace tilio
