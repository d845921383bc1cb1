#pragma once

#include <string>

#include "Models/TilioBackgroundStyle.hpp"
#include "Models/TilioSolidBackgroundPreset.hpp"
#include "Platform/Color.hpp"
#include "Platform/Images/ImageFilter.hpp"

namespace tilio {

class UserDefaults;

// The nine background settings as read (a missing key reads as its default),
// and what the background draws from them. Nothing here writes a setting.
struct TilioBackgroundSettings {
    std::string backgroundStyleRaw{backgroundDefaults::style};
    double wallpaperBlurRadius = backgroundDefaults::wallpaperBlur;
    double wallpaperDarkenOpacity = backgroundDefaults::wallpaperDarken;
    double imageBlurRadius = backgroundDefaults::imageBlur;
    double imageDarkenOpacity = backgroundDefaults::imageDarken;
    double glassStrength = backgroundDefaults::glassStrength;
    std::string solidPresetRaw{backgroundDefaults::solidPreset};
    std::string solidCustomColorHex{backgroundDefaults::solidCustomColor};
    std::string customImagePath{backgroundDefaults::customImagePath};

    static TilioBackgroundSettings read(const UserDefaults& defaults);

    TilioBackgroundStyle backgroundStyle() const;  // wallpaper for an unknown name
    TilioSolidBackgroundPreset solidPreset() const;  // graphite for an unknown name
    Color solidColor() const;  // the default custom colour for custom text that does not parse

    bool operator==(const TilioBackgroundSettings&) const = default;
};

// Translucent materials from thinnest to thickest.
enum class BackgroundMaterial { ultraThin, regular, thick };

// How a picture style finishes its picture, and the glass style's fills.
struct BackgroundTreatment {
    struct Picture {
        double blurRadius = 0;  // 0...48
        double scale = 1;       // about the centre, so the blurred edges stay outside
        Color darkening;        // white brightens (setting below 0), black darkens; clear at 0
    };
    struct Glass {
        BackgroundMaterial material = BackgroundMaterial::regular;
        double tintOpacity = 0.16;  // black over the material, 0.16...0.32
    };

    static Picture picture(double blurSetting, double darkenSetting);
    static Glass glass(double strength);

    static constexpr ColorControls wallpaperControls{1.14, 1.06, -0.035};
    static constexpr ColorControls imageControls{1.08, 1.04, -0.02};
    // Stands in for a picture that is not (yet) there: top-left to bottom-right.
    static constexpr Color baseGradientStart{0.12, 0.13, 0.15, 1};
    static constexpr Color baseGradientEnd{0.055, 0.06, 0.075, 1};
};

}  // namespace tilio
