/*
 * Parses and formats the six-digit hex colour form; parsing reads one signed base-16 number and
 * splits its low 24 bits into three 8-bit channels of 0 to 1.
 */
#include "Platform/Color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tilio {

std::optional<Color> Color::fromHexRGB(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    while (!text.empty() && text.back() == '#') text.remove_suffix(1);
    // The length is checked before the sign is removed, so "-00001" passes with five digits and,
    // as −1, gives 0xFFFFFF, white.
    if (text.size() != 6) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value * 16 + digit;
    }
    if (negative) value = -value;
    auto bits = static_cast<std::uint64_t>(value);
    auto channel = [bits](int shift) { return static_cast<double>((bits >> shift) & 0xFF) / 255.0; };
    return Color{channel(16), channel(8), channel(0), 1};
}

std::optional<std::string> Color::hexRGBString() const {
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)) return std::nullopt;
    // round() goes half away from zero, and the clamp turns values below 0 or above 1 into 00 or
    // FF.
    auto byte = [](double component) { return static_cast<int>(std::clamp(std::round(component * 255.0), 0.0, 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(red), byte(green), byte(blue));
    return std::string(text);
}

}  // namespace tilio
