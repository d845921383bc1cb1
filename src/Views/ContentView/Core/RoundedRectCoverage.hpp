#pragma once

#include <utility>

namespace tilio {

// How much of each pixel a rectangle with circular corners covers, exactly:
// the area of the pixel square [x, x + 1) × [y, y + 1) inside the shape, from
// 0 to 1. Coordinates are in pixels and may be fractional; the radius is held
// to half the shorter side. Used to draw smoothed shapes without a path
// rasteriser.
class RoundedRectCoverage {
public:
    RoundedRectCoverage(double left, double top, double right, double bottom, double radius);

    double left() const { return left_; }
    double top() const { return top_; }
    double right() const { return right_; }
    double bottom() const { return bottom_; }
    double radius() const { return radius_; }

    double at(int x, int y) const;
    // The coverage of pixels x0 … x0 + count − 1 of row `y`, written to `out`.
    void row(int y, int x0, int count, float* out) const;
    // The pixels [first, second) of row `y` that the shape covers whole (an empty span when none).
    std::pair<int, int> fullSpan(int y) const;

private:

    double left_, top_, right_, bottom_, radius_;
};

}  // namespace tilio
