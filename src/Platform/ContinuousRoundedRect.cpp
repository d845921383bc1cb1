/*
 * Builds the squircle outline once, at construction, as a point list and hit-tests against it. The
 * corner extent is clamped to half the shorter side, and an extent of zero falls back to the
 * rectangle's four corners. insetBy() builds a new outline rather than moving the points.
 */
#include "Platform/ContinuousRoundedRect.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilio {

namespace {
constexpr double extentPerRadius = 1.528665;
constexpr double exponent = 5.0;
constexpr int stepsPerCorner = 12;
}  // namespace

ContinuousRoundedRect::ContinuousRoundedRect(const Rect& rect, double cornerRadius) : rect_(rect), radius_(cornerRadius) {
    // For a 100 × 40 rect with radius 20, the extent 20 × 1.528665 ≈ 30.6 is held to 20, half the
    // height.
    const double extent = std::clamp(cornerRadius * extentPerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (extent <= 0) {
        points_ = {rect.origin, {rect.maxX(), rect.minY()}, {rect.maxX(), rect.maxY()}, {rect.minX(), rect.maxY()}};
        return;
    }
    // Corner centres and the directions from them towards the corner, clockwise from the top left (y down).
    const struct {
        double cx, cy, sx, sy;
    } corners[] = {
        {rect.minX() + extent, rect.minY() + extent, -1, -1},
        {rect.maxX() - extent, rect.minY() + extent, 1, -1},
        {rect.maxX() - extent, rect.maxY() - extent, 1, 1},
        {rect.minX() + extent, rect.maxY() - extent, -1, 1},
    };
    points_.reserve(4 * (stepsPerCorner + 1));
    for (int c = 0; c < 4; ++c) {
        const auto& k = corners[c];
        for (int i = 0; i <= stepsPerCorner; ++i) {
            // Top-left runs from the left edge to the top edge, and so on clockwise.
            const double t = (double(i) / stepsPerCorner + c + 2) * std::numbers::pi / 2;
            // Each corner sweeps a quarter turn starting at π (c + 2 = 2), so corner 0 runs from
            // the left direction to the upward one, in 13 points counting both ends.
            const double cosT = std::cos(t), sinT = std::sin(t);
            // Raising |cos| and |sin| to the power 2/5 puts the point on |x|⁵ + |y|⁵ = 1; the
            // signs are then dropped and the corner's own direction applied.
            const double x = std::copysign(std::pow(std::abs(cosT), 2 / exponent), cosT);
            const double y = std::copysign(std::pow(std::abs(sinT), 2 / exponent), sinT);
            points_.push_back({k.cx + std::abs(x) * k.sx * extent, k.cy + std::abs(y) * k.sy * extent});
        }
    }
}

bool ContinuousRoundedRect::contains(Point p) const {
    if (p.x < rect_.minX() || p.x > rect_.maxX() || p.y < rect_.minY() || p.y > rect_.maxY()) return false;
    bool inside = false;
    // Even-odd ray cast to the right after a cheap bounding-box reject; j trails i, so each edge,
    // the closing one included, is tested once.
    for (std::size_t i = 0, j = points_.size() - 1; i < points_.size(); j = i++) {
        const Point a = points_[i], b = points_[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

ContinuousRoundedRect ContinuousRoundedRect::insetBy(double amount) const {
    return ContinuousRoundedRect({rect_.minX() + amount, rect_.minY() + amount, rect_.width() - 2 * amount,
                                  rect_.height() - 2 * amount},
                                 std::max(radius_ - amount, 0.0));
}

}  // namespace tilio
