#include "Views/ContentView/Core/RoundedRectCoverage.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

namespace {

double overlap(double from, double to, double low, double high) {
    return std::max(0.0, std::min(to, high) - std::max(from, low));
}

// The area under the quarter circle of radius r from 0 to u: ∫₀ᵘ √(r² − t²) dt.
double underArc(double u, double r) {
    const double s = std::sqrt(std::max(0.0, r * r - u * u));
    return 0.5 * (u * s + r * r * std::asin(std::min(1.0, u / r)));
}

// The area of the box [u0, u1] × [v0, v1] (all ≥ 0, measured from the corner's
// centre outwards) that lies outside the circle of radius r.
double outsideArc(double u0, double u1, double v0, double v1, double r) {
    const double box = (u1 - u0) * (v1 - v0);
    if (box <= 0) return 0;
    const double r2 = r * r;
    if (u0 * u0 + v0 * v0 >= r2) return box;  // all outside
    if (u1 * u1 + v1 * v1 <= r2) return 0;    // all inside
    // Inside the circle, column u holds min(√(r² − u²), v1) − v0 when that is positive.
    const double ua = v1 < r ? std::sqrt(r2 - v1 * v1) : 0;  // up to here the column is full
    const double ub = std::sqrt(r2 - v0 * v0);               // from here it is empty
    double inside = (v1 - v0) * std::max(0.0, std::min(u1, ua) - u0);
    const double a = std::max(u0, ua), b = std::min(u1, ub);
    if (b > a) inside += underArc(b, r) - underArc(a, r) - v0 * (b - a);
    return std::max(0.0, box - inside);
}

}  // namespace

RoundedRectCoverage::RoundedRectCoverage(double left, double top, double right, double bottom, double radius)
    : left_(left), top_(top), right_(std::max(left, right)), bottom_(std::max(top, bottom)) {
    radius_ = std::clamp(radius, 0.0, std::min(right_ - left_, bottom_ - top_) / 2);
}

namespace {

// One corner's arc as seen by one row of pixels: the rows' extent beyond the corner's centre and
// the distances from the centre, along the row, up to which pixels are whole inside the arc and
// from which they are wholly outside it.
struct ArcRow {
    double v0 = 0, v1 = 0, r = 0;
    double fullTo = 0, emptyFrom = 0;

    ArcRow(double from, double to, double r) : v0(from), v1(to), r(r) {
        fullTo = v1 < r ? std::sqrt(r * r - v1 * v1) : 0;
        emptyFrom = std::sqrt(std::max(0.0, r * r - v0 * v0));
    }
    // The area cut from the box [u0, u1] × [v0, v1].
    double cut(double u0, double u1) const {
        if (u1 <= fullTo) return 0;
        if (u0 >= emptyFrom) return (u1 - u0) * (v1 - v0);
        return outsideArc(u0, u1, v0, v1, r);
    }
};

}  // namespace

double RoundedRectCoverage::at(int x, int y) const {
    float value;
    row(y, x, 1, &value);
    return value;
}

void RoundedRectCoverage::row(int y, int x0, int count, float* out) const {
    const double height = overlap(y, y + 1.0, top_, bottom_);
    for (int i = 0; i < count; ++i) out[i] = float(height * overlap(x0 + i, x0 + i + 1.0, left_, right_));
    if (height <= 0 || radius_ <= 0) return;
    const double r = radius_;
    for (const bool topSide : {true, false}) {
        // The row's extent beyond this side's corner centres, measured outwards.
        const double centre = topSide ? top_ + r : bottom_ - r;
        const double lo = topSide ? std::max<double>(y, top_) : std::max<double>(y, centre);
        const double hi = topSide ? std::min<double>(y + 1, centre) : std::min<double>(y + 1, bottom_);
        if (hi <= lo) continue;
        const ArcRow arc = topSide ? ArcRow(centre - hi, centre - lo, r) : ArcRow(lo - centre, hi - centre, r);
        // Pixels whole outside the arc are empty when the row lies in the corner band all the way down;
        // pixels whole inside it lose nothing.
        const bool wholeRow = hi - lo >= height;
        auto cutAt = [&](int x, double u0, double u1) {
            float& value = out[x - x0];
            value = float(std::clamp(value - arc.cut(u0, u1), 0.0, 1.0));
        };
        const int begin = x0, end = x0 + count;
        // Left corner: pixels from the left edge to the centre, measured leftwards from it.
        const double leftCentre = left_ + r;
        int x = std::max(begin, int(std::floor(left_)));
        const int leftEnd = std::min(end, int(std::ceil(leftCentre - arc.fullTo)));
        if (wholeRow)
            for (const int empty = std::min(leftEnd, int(std::floor(leftCentre - arc.emptyFrom))); x < empty; ++x)
                out[x - x0] = 0;
        for (; x < leftEnd; ++x) {
            const double from = std::max<double>(x, left_), to = std::min<double>(x + 1, leftCentre);
            if (to > from) cutAt(x, leftCentre - to, leftCentre - from);
        }
        // Right corner, measured rightwards from its centre.
        const double rightCentre = right_ - r;
        x = std::max(begin, int(std::floor(rightCentre + arc.fullTo)));
        const int rightEnd = std::min(end, int(std::ceil(right_)));
        const int emptyFrom = wholeRow ? std::max(x, int(std::ceil(rightCentre + arc.emptyFrom))) : rightEnd;
        for (; x < std::min(rightEnd, emptyFrom); ++x) {
            const double from = std::max<double>(x, rightCentre), to = std::min<double>(x + 1, right_);
            if (to > from) cutAt(x, from - rightCentre, to - rightCentre);
        }
        for (; x < rightEnd; ++x) out[x - x0] = 0;
    }
}

std::pair<int, int> RoundedRectCoverage::fullSpan(int y) const {
    if (y < top_ || y + 1 > bottom_) return {0, 0};
    // How far in the arcs lie at the row's edge nearest a corner.
    const double r = radius_;
    const double beyond = std::max({0.0, top_ + r - y, y + 1 - (bottom_ - r)});
    const double inset = beyond > 0 ? r - std::sqrt(std::max(0.0, r * r - beyond * beyond)) : 0;
    const int first = int(std::ceil(left_ + inset)), last = int(std::floor(right_ - inset));
    return last > first ? std::pair{first, last} : std::pair{0, 0};
}

}  // namespace tilio
