/*
 * Evaluates a cubic Bézier timing curve. It finds the parameter t at which the x polynomial equals
 * the input, then returns the y polynomial at that t.
 */
#include "Platform/Layers/TimingCurve.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

namespace {
constexpr double kEpsilon = 1e-7;

// Polynomial coefficients of one axis of the curve: ((a·t + b)·t + c)·t.
struct Axis {
    double a, b, c;
    Axis(double p1, double p2)
        : a(1 - 3 * p2 + 3 * p1), b(3 * p2 - 6 * p1), c(3 * p1) {}
    double at(double t) const { return ((a * t + b) * t + c) * t; }
    double slope(double t) const { return (3 * a * t + 2 * b) * t + c; }
};
}  // namespace

double TimingCurve::value(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    if (x1_ == y1_ && x2_ == y2_) return x;  // a straight line
    const Axis ax(x1_, x2_), ay(y1_, y2_);

    double t = x;
    // Newton's method starting from t = x, with at most 8 steps; a nearly flat x slope would make
    // a step jump wildly, so in that case it falls back to bisection.
    for (int i = 0; i < 8; ++i) {
        double error = ax.at(t) - x;
        if (std::fabs(error) < kEpsilon) return ay.at(t);
        double slope = ax.slope(t);
        if (std::fabs(slope) < 1e-6) break;
        t -= error / slope;
    }
    double lo = 0, hi = 1;
    t = x;
    while (lo < hi) {
        double current = ax.at(t);
        if (std::fabs(current - x) < kEpsilon) break;
        if (x > current) lo = t;
        else hi = t;
        double next = (hi - lo) * 0.5 + lo;
        // Stops once halving no longer changes t in floating point.
        if (next == t) break;
        t = next;
    }
    return ay.at(t);
}

}  // namespace tilio
