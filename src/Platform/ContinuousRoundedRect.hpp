#pragma once

#include <vector>

#include "Platform/Geometry.hpp"

namespace tilio {

// A rounded rectangle with continuous ("squircle") corners as a closed
// polygon: each corner is a quarter superellipse that starts 1.53 radii from
// the corner, so the curvature rises smoothly from the straight edge. The
// one outline that tiles and glass are filled with and hit-tested against.
class ContinuousRoundedRect {
public:
    ContinuousRoundedRect(const Rect& rect, double cornerRadius);

    const std::vector<Point>& points() const { return points_; }
    const Rect& rect() const { return rect_; }
    // Whether the point lies inside the outline (even-odd rule).
    bool contains(Point point) const;
    // The same shape inset by `amount` on every side (radius reduced alike).
    ContinuousRoundedRect insetBy(double amount) const;

private:
    Rect rect_;
    double radius_;
    std::vector<Point> points_;
};

}  // namespace tilio
