#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// A colour with straight (not premultiplied) sRGB components from 0 to 1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;

    static Color clear() { return {}; }
    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    bool isClear() const { return alpha <= 0; }

    static Color interpolate(const Color& from, const Color& to, double t) {
        auto mix = [t](double x, double y) { return x + (y - x) * t; };
        return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue), mix(from.alpha, to.alpha)};
    }
    bool operator==(const Color&) const = default;

    // "#171A22" form, opaque. Every "#" at either end is dropped (white space is
    // kept); the rest must be six characters read as one base-16 number, an
    // optional leading sign counting as one of them. A negative value gives the
    // low 24 bits of its two's complement.
    static std::optional<Color> fromHexRGB(std::string_view text);

    // "#" and six upper-case hex digits of the sRGB components, each rounded
    // half away from zero and held to 0...255, so formatting a parsed colour
    // gives back its text. Nothing for a component that is not a finite number.
    std::optional<std::string> hexRGBString() const;
};

}  // namespace tilio
