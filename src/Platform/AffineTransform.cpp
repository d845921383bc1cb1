/*
 * Implements composition, inversion, rectangle mapping and blending over the six entries, treating
 * points as row vectors so that concatenating multiplies this matrix on the left of the other's.
 */
#include "Platform/AffineTransform.hpp"

#include <algorithm>

namespace tilio {

AffineTransform AffineTransform::scaleAboutCenter(double s, Size area) {
    // Scaling runs first, then a shift of (1 − s)/2 of each side re-centres it: a 100 × 50 area at
    // s = 0.5 shifts by (25, 12.5), so the centre (50, 25) scales to (25, 12.5) and moves back to
    // (50, 25).
    if (area.width > 0 && area.height > 0)
        return translation(area.width * (1 - s) * 0.5, area.height * (1 - s) * 0.5).scaled(s, s);
    return scale(s, s);
}

AffineTransform AffineTransform::concatenating(const AffineTransform& o) const {
    return {a * o.a + b * o.c,           a * o.b + b * o.d,           c * o.a + d * o.c,
            c * o.b + d * o.d,           tx * o.a + ty * o.c + o.tx,  tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // A singular matrix gives identity instead of dividing by zero.
    if (det == 0) return identity();
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The new translation is the old one run through the inverse linear part and negated, so
    // apply() then inverted().apply() returns the starting point.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Rect AffineTransform::apply(const Rect& r) const {
    Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                  apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::interpolate(const AffineTransform& f, const AffineTransform& t, double k) {
    auto mix = [k](double x, double y) { return x + (y - x) * k; };
    return {mix(f.a, t.a), mix(f.b, t.b), mix(f.c, t.c), mix(f.d, t.d), mix(f.tx, t.tx), mix(f.ty, t.ty)};
}

}  // namespace tilio
