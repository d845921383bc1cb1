#pragma once

#include "Platform/Geometry.hpp"

namespace tilio {

// A 2-D affine transform [a b; c d] with translation (tx, ty), applied to a
// point as (a·x + c·y + tx, b·x + d·y + ty). translated/scaled prepend their
// step, so translation(t).scaled(s) scales first and then translates.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // A uniform scale s that keeps the centre of a w × h area (origin at 0, 0)
    // in place; a plain scale when the area is empty.
    static AffineTransform scaleAboutCenter(double s, Size area);

    bool isIdentity() const { return *this == AffineTransform{}; }

    // `other` applied after this one.
    AffineTransform concatenating(const AffineTransform& other) const;
    AffineTransform translated(double x, double y) const { return translation(x, y).concatenating(*this); }
    AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }
    AffineTransform inverted() const;  // identity when not invertible

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;

    // Entry-wise blend, which for transforms made of scales and translations
    // equals blending the scale and the translation.
    static AffineTransform interpolate(const AffineTransform& from, const AffineTransform& to, double t);

    bool operator==(const AffineTransform&) const = default;
};

}  // namespace tilio
