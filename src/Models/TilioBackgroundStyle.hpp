#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tilio {

// What the launch panel shows behind the icons, stored by raw value under
// "Tilio.backgroundStyle".
enum class TilioBackgroundStyle { wallpaper, image, glass, solid };

inline constexpr std::array<TilioBackgroundStyle, 4> allBackgroundStyles{
    TilioBackgroundStyle::wallpaper, TilioBackgroundStyle::image, TilioBackgroundStyle::glass,
    TilioBackgroundStyle::solid};

constexpr std::string_view rawValue(TilioBackgroundStyle style) {
    switch (style) {
        case TilioBackgroundStyle::wallpaper: return "wallpaper";
        case TilioBackgroundStyle::image: return "image";
        case TilioBackgroundStyle::glass: return "glass";
        case TilioBackgroundStyle::solid: return "solid";
    }
    return "wallpaper";
}

// Exact, case-sensitive match of a raw value.
inline std::optional<TilioBackgroundStyle> backgroundStyleFromRaw(std::string_view text) {
    for (auto style : allBackgroundStyles)
        if (rawValue(style) == text) return style;
    return std::nullopt;
}

// The nine settings of the background, their keys and the values a missing key reads as.
// The background only reads them; the appearance pane and the backup import write them.
namespace backgroundKeys {
inline constexpr const char* style = "Tilio.backgroundStyle";
inline constexpr const char* wallpaperBlur = "Tilio.backgroundWallpaperBlur";
inline constexpr const char* wallpaperDarken = "Tilio.backgroundWallpaperDarken";
inline constexpr const char* imageBlur = "Tilio.backgroundImageBlur";
inline constexpr const char* imageDarken = "Tilio.backgroundImageDarken";
inline constexpr const char* glassStrength = "Tilio.backgroundGlassStrength";
inline constexpr const char* solidPreset = "Tilio.backgroundSolidPreset";
inline constexpr const char* solidCustomColor = "Tilio.backgroundSolidCustomColor";
inline constexpr const char* customImagePath = "Tilio.backgroundCustomImagePath";
}  // namespace backgroundKeys

namespace backgroundDefaults {
inline constexpr std::string_view style = "wallpaper";
inline constexpr double wallpaperBlur = 24;
inline constexpr double wallpaperDarken = 0.18;
inline constexpr double imageBlur = 24;
inline constexpr double imageDarken = 0.18;
inline constexpr double glassStrength = 0.5;
inline constexpr std::string_view solidPreset = "graphite";
inline constexpr std::string_view solidCustomColor = "#171A22";
inline constexpr std::string_view customImagePath = "";
}  // namespace backgroundDefaults

}  // namespace tilio
