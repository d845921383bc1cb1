/*
 * Reads and writes the background settings in the user defaults for the Appearance pane, turning
 * stored raw strings into styles, presets and colours with fixed fallbacks. The pane's controls
 * call the setters, and its build and syncValues read through the getters.
 */
#include "Views/Settings/Core/AppearanceSettings.hpp"

#include "Platform/UserDefaults.hpp"

namespace tilio::AppearanceSettings {

TilioBackgroundStyle style(const UserDefaults& defaults) {
    auto raw = defaults.string(backgroundKeys::style);
    // A missing value and a raw value that names no style both give wallpaper.
    return raw ? backgroundStyleFromRaw(*raw).value_or(TilioBackgroundStyle::wallpaper) : TilioBackgroundStyle::wallpaper;
}

TilioSolidBackgroundPreset solidPreset(const UserDefaults& defaults) {
    auto raw = defaults.string(backgroundKeys::solidPreset);
    return raw ? solidBackgroundPresetFromRaw(*raw).value_or(TilioSolidBackgroundPreset::graphite)
               : TilioSolidBackgroundPreset::graphite;
}

Color customColor(const UserDefaults& defaults) {
    const std::string text =
        defaults.stringForKey(backgroundKeys::solidCustomColor, std::string(backgroundDefaults::solidCustomColor));
    // A missing key falls back to the default hex text, and text that does not parse falls back to
    // the default colour value.
    return Color::fromHexRGB(text).value_or(solidBackgroundDefaultCustomColor);
}

void setCustomColor(UserDefaults& defaults, const Color& color) {
    // The preset is switched to custom before the colour text is written.
    defaults.set(backgroundKeys::solidPreset, std::string(rawValue(TilioSolidBackgroundPreset::custom)));
    defaults.set(backgroundKeys::solidCustomColor,
                 color.hexRGBString().value_or(std::string(backgroundDefaults::solidCustomColor)));
}

void selectPreset(UserDefaults& defaults, TilioSolidBackgroundPreset preset) {
    defaults.set(backgroundKeys::solidPreset, std::string(rawValue(preset)));
}

const char* styleTitleKey(TilioBackgroundStyle style) {
    switch (style) {
    case TilioBackgroundStyle::wallpaper: return "Wallpaper";
    case TilioBackgroundStyle::image: return "Image";
    case TilioBackgroundStyle::glass: return "Glass";
    case TilioBackgroundStyle::solid: return "Solid";
    }
    // Reached only for a value outside the four cases.
    return "Wallpaper";
}

const char* styleFooterKey(TilioBackgroundStyle style) {
    switch (style) {
    case TilioBackgroundStyle::wallpaper: return "Use the current desktop wallpaper.";
    case TilioBackgroundStyle::image: return "Use a custom image from this Mac.";
    case TilioBackgroundStyle::glass: return "Use a live macOS material background.";
    case TilioBackgroundStyle::solid: return "Use a fixed dark background.";
    }
    return "";
}

void useCustomImage(UserDefaults& defaults, const std::string& path) {
    defaults.set(backgroundKeys::customImagePath, path);
    // The path is written before the style, so the style never reads as image while the old path
    // is still stored.
    defaults.set(backgroundKeys::style, std::string(rawValue(TilioBackgroundStyle::image)));
}

std::string forgetCustomImage(UserDefaults& defaults) {
    std::string old = defaults.stringForKey(backgroundKeys::customImagePath, "");
    defaults.set(backgroundKeys::customImagePath, std::string());
    auto raw = defaults.string(backgroundKeys::style);
    // Only an image style is reset to wallpaper; any other style is left as it is.
    if (raw && backgroundStyleFromRaw(*raw) == TilioBackgroundStyle::image)
        defaults.set(backgroundKeys::style, std::string(rawValue(TilioBackgroundStyle::wallpaper)));
    return old;
}

}  // namespace tilio::AppearanceSettings
