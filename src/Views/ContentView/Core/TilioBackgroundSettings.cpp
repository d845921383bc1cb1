/*
 * Loads the panel's background settings from user defaults and maps them to drawing values. read
 * keeps each field's default when its key is absent. The accessors fall back to wallpaper,
 * graphite or the default custom colour when a stored raw value does not parse.
 * BackgroundTreatment turns blur, darken and glass-strength numbers into a blur radius, zoom
 * scale, tint colour and material.
 */
#include "Views/ContentView/Core/TilioBackgroundSettings.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/UserDefaults.hpp"

namespace tilio {

TilioBackgroundSettings TilioBackgroundSettings::read(const UserDefaults& defaults) {
    TilioBackgroundSettings s;
    auto text = [&](const char* key, std::string& into) {
        if (auto value = defaults.string(key)) into = *value;
    };
    auto number = [&](const char* key, double& into) {
        if (auto value = defaults.number(key)) into = *value;
    };
    text(backgroundKeys::style, s.backgroundStyleRaw);
    number(backgroundKeys::wallpaperBlur, s.wallpaperBlurRadius);
    number(backgroundKeys::wallpaperDarken, s.wallpaperDarkenOpacity);
    number(backgroundKeys::imageBlur, s.imageBlurRadius);
    number(backgroundKeys::imageDarken, s.imageDarkenOpacity);
    number(backgroundKeys::glassStrength, s.glassStrength);
    text(backgroundKeys::solidPreset, s.solidPresetRaw);
    text(backgroundKeys::solidCustomColor, s.solidCustomColorHex);
    text(backgroundKeys::customImagePath, s.customImagePath);
    return s;
}

TilioBackgroundStyle TilioBackgroundSettings::backgroundStyle() const {
    // An unknown or empty raw style reads as wallpaper.
    return backgroundStyleFromRaw(backgroundStyleRaw).value_or(TilioBackgroundStyle::wallpaper);
}

TilioSolidBackgroundPreset TilioBackgroundSettings::solidPreset() const {
    return solidBackgroundPresetFromRaw(solidPresetRaw).value_or(TilioSolidBackgroundPreset::graphite);
}

Color TilioBackgroundSettings::solidColor() const {
    auto preset = solidPreset();
    // Only the custom preset uses the stored hex; a hex that does not parse gives the default
    // custom colour.
    if (preset != TilioSolidBackgroundPreset::custom) return color(preset);
    return Color::fromHexRGB(solidCustomColorHex).value_or(solidBackgroundDefaultCustomColor);
}

BackgroundTreatment::Picture BackgroundTreatment::picture(double blurSetting, double darkenSetting) {
    Picture p;
    // A NaN setting counts as no blur, and NaN darkening below counts as none.
    double blur = std::isnan(blurSetting) ? 0 : blurSetting;
    p.blurRadius = std::clamp(blur, 0.0, 48.0);
    // Example: blur 24 gives 1 + 0.1 = 1.1; blur 48 reaches the 0.16 cap at 1.16.
    p.scale = blur <= 0 ? 1 : blur > 48 ? 1.16 : 1 + std::min(0.16, blur / 240);
    double d = std::clamp(std::isnan(darkenSetting) ? 0 : darkenSetting, -0.32, 0.45);
    // Negative values lighten with white, positive ones darken with black: −0.2 gives white at 0.2
    // alpha, and 0.6 is clamped to black at 0.45.
    p.darkening = d < 0 ? Color::rgb(1, 1, 1, -d) : Color::rgb(0, 0, 0, d);
    return p;
}

BackgroundTreatment::Glass BackgroundTreatment::glass(double strength) {
    Glass g;
    double s = std::isnan(strength) ? 0 : strength;
    // Example: strength 0.5 gives regular, and any strength above 1 gives thick.
    g.material = s <= 0        ? BackgroundMaterial::ultraThin
                 : s > 1       ? BackgroundMaterial::thick
                 : s < 0.34    ? BackgroundMaterial::ultraThin
                 : s < 0.67    ? BackgroundMaterial::regular
                               : BackgroundMaterial::thick;
    // Example: strength 0.5 gives 0.16 + 0.08 = 0.24; from 1 upward the tint stays at 0.32.
    g.tintOpacity = s <= 0 ? 0.16 : 0.16 + 0.16 * std::min(s, 1.0);
    return g;
}

}  // namespace tilio
