#pragma once

namespace tilio {

// A colour with straight (not premultiplied) components from 0 to 1.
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
};

}  // namespace tilio
