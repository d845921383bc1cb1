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

}  // namespace tilio
