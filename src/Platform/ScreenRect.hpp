#pragma once

namespace tilio {

// A point in global screen coordinates: origin at the bottom-left corner of
// the first screen, y growing upwards.
struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// A screen's frame in global screen coordinates.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    ScreenRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    // Minimum edges inclusive, maximum edges exclusive.
    bool contains(ScreenPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool operator==(const ScreenRect&) const = default;
};

}  // namespace tilio
