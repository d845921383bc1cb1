/*
 * Rasterises the generic icon pixel by pixel from signed distances. A large rounded square gives
 * the alpha and a vertical grey-blue gradient. Four small rounded squares give an "ink" amount
 * that blends the colour toward white. Coverage is 0.5 minus the distance, clamped to [0, 1],
 * which yields about one pixel of anti-aliasing on each edge.
 */
#include "Stores/GenericApplicationIcon.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

namespace {

// Signed distance from a point to a rounded square around (cx, cy).
double roundedSquare(double x, double y, double cx, double cy, double half, double radius) {
    // The distance is negative inside and zero on the outline; qx and qy measure how far past the
    // straight sides the point lies.
    double qx = std::abs(x - cx) - (half - radius);
    double qy = std::abs(y - cy) - (half - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

}  // namespace

RgbaImage drawGenericApplicationIcon(int pixels) {
    RgbaImage image = RgbaImage::filled(pixels, pixels);
    const double n = pixels;
    // At 64 pixels: centre 32, half 25.6, corner radius 11.52; cells are 8.70 wide with a 2.56
    // gap.
    const double centre = n / 2, half = n * 0.40, radius = half * 0.45;
    const double cell = half * 0.34, gap = half * 0.10, cellRadius = cell * 0.35;
    for (int y = 0; y < pixels; ++y) {
        const double t = (y + 0.5) / n;
        // Top to bottom: (150, 162, 184) to (96, 108, 132).
        const double r = 150 - 54 * t, g = 162 - 54 * t, b = 184 - 52 * t;
        for (int x = 0; x < pixels; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double body = std::clamp(0.5 - roundedSquare(px, py, centre, centre, half, radius), 0.0, 1.0);
            // Pixels wholly outside the body keep whatever RgbaImage::filled put there.
            if (body <= 0) continue;
            double ink = 0;
            // Bounding test: a pixel farther from the centre than the grid plus one pixel cannot
            // be touched by any cell.
            const double reach = gap / 2 + cell + 1;
            if (std::abs(px - centre) < reach && std::abs(py - centre) < reach) {
                for (int row = 0; row < 2; ++row) {
                    for (int col = 0; col < 2; ++col) {
                        // Cell centres sit at ±(gap/2 + cell/2) on each axis, 5.63 pixels from the
                        // centre at 64.
                        const double cx = centre + (col ? 1 : -1) * (gap / 2 + cell / 2);
                        const double cy = centre + (row ? 1 : -1) * (gap / 2 + cell / 2);
                        const double d = roundedSquare(px, py, cx, cy, cell / 2, cellRadius);
                        ink = std::max(ink, std::clamp(0.5 - d, 0.0, 1.0));
                    }
                }
            }
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(r + (255 - r) * ink));
            p[1] = static_cast<std::uint8_t>(std::lround(g + (255 - g) * ink));
            p[2] = static_cast<std::uint8_t>(std::lround(b + (255 - b) * ink));
            p[3] = static_cast<std::uint8_t>(std::lround(255 * body));
        }
    }
    return image;
}

}  // namespace tilio
