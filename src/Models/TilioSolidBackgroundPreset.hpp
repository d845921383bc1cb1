/*
 * Defines the solid background presets, their stored raw values and their colours. The raw-value
 * lookup walks allSolidBackgroundPresets and compares each case's rawValue(), so a new case has to
 * go into that array and into both switches. `custom` stands for a user-picked colour, which
 * color() cannot know, so it answers with the fixed default instead.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Platform/Color.hpp"

namespace tilio {

// The solid background colours, stored by raw value under "Tilio.backgroundSolidPreset".
enum class TilioSolidBackgroundPreset { graphite, slate, navy, moss, plum, ember, custom };

// Every case in declaration order, custom last; solidBackgroundPresetFromRaw() searches only
// these, so a case left out here could never be read back from its raw value.
inline constexpr std::array<TilioSolidBackgroundPreset, 7> allSolidBackgroundPresets{
    TilioSolidBackgroundPreset::graphite, TilioSolidBackgroundPreset::slate, TilioSolidBackgroundPreset::navy,
    TilioSolidBackgroundPreset::moss,     TilioSolidBackgroundPreset::plum,  TilioSolidBackgroundPreset::ember,
    TilioSolidBackgroundPreset::custom};

// The six fixed presets (everything but `custom`), the appearance pane's swatches.
inline constexpr std::array<TilioSolidBackgroundPreset, 6> builtInSolidBackgroundPresets{
    TilioSolidBackgroundPreset::graphite, TilioSolidBackgroundPreset::slate, TilioSolidBackgroundPreset::navy,
    TilioSolidBackgroundPreset::moss,     TilioSolidBackgroundPreset::plum,  TilioSolidBackgroundPreset::ember};

// sRGB, opaque.
inline constexpr Color solidBackgroundDefaultCustomColor{0.09, 0.10, 0.13, 1};

constexpr std::string_view rawValue(TilioSolidBackgroundPreset preset) {
    switch (preset) {
        case TilioSolidBackgroundPreset::graphite: return "graphite";
        case TilioSolidBackgroundPreset::slate: return "slate";
        case TilioSolidBackgroundPreset::navy: return "navy";
        case TilioSolidBackgroundPreset::moss: return "moss";
        case TilioSolidBackgroundPreset::plum: return "plum";
        case TilioSolidBackgroundPreset::ember: return "ember";
        case TilioSolidBackgroundPreset::custom: return "custom";
    }
    // Reached only for a value outside the enum's cases, which then reads as the first preset's
    // name.
    return "graphite";
}

// The preset's opaque sRGB colour; `custom` gives the default custom colour, never the stored one.
constexpr Color color(TilioSolidBackgroundPreset preset) {
    switch (preset) {
        case TilioSolidBackgroundPreset::graphite: return {0.14, 0.15, 0.17, 1};
        case TilioSolidBackgroundPreset::slate: return {0.12, 0.165, 0.21, 1};
        case TilioSolidBackgroundPreset::navy: return {0.09, 0.165, 0.29, 1};
        case TilioSolidBackgroundPreset::moss: return {0.095, 0.235, 0.17, 1};
        case TilioSolidBackgroundPreset::plum: return {0.21, 0.14, 0.27, 1};
        case TilioSolidBackgroundPreset::ember: return {0.29, 0.13, 0.095, 1};
        case TilioSolidBackgroundPreset::custom: return solidBackgroundDefaultCustomColor;
    }
    // The out-of-range fallback here is the custom default colour, while rawValue() falls back to
    // graphite's name.
    return solidBackgroundDefaultCustomColor;
}

// Exact, case-sensitive match of a raw value.
inline std::optional<TilioSolidBackgroundPreset> solidBackgroundPresetFromRaw(std::string_view text) {
    // A linear scan of the seven cases; an empty or unknown string matches none and gives nullopt.
    for (auto preset : allSolidBackgroundPresets)
        if (rawValue(preset) == text) return preset;
    return std::nullopt;
}

}  // namespace tilio
