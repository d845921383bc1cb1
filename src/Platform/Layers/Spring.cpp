/*
 * Evaluates a unit-mass damped spring in closed form for the underdamped, critically damped and
 * overdamped cases. It also estimates how long the spring takes to settle, which
 * LayerAnimation::spring uses as the duration.
 */
#include "Platform/Layers/Spring.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilio {

namespace {
constexpr double kSettleTolerance = 0.001;
constexpr double kLongestSettle = 10.0;
}  // namespace

double Spring::stiffness() const {
    double w = 2 * std::numbers::pi / std::max(response_, 1e-6);
    return w * w;
}

double Spring::damping() const { return 4 * std::numbers::pi * dampingFraction_ / std::max(response_, 1e-6); }

double Spring::value(double t) const {
    if (t <= 0) return 0;
    // Natural frequency, with response floored at 1e-6 so a zero response does not divide by zero.
    const double w0 = 2 * std::numbers::pi / std::max(response_, 1e-6);
    const double z = std::max(dampingFraction_, 0.0);
    double remaining;  // distance still to go, starting at 1
    if (z < 1) {
        double wd = w0 * std::sqrt(1 - z * z);
        // Oscillates inside a decaying envelope, so remaining turns negative whenever the value
        // overshoots past 1.
        remaining = std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    } else if (z == 1) {
        remaining = std::exp(-w0 * t) * (1 + w0 * t);
    } else {
        double root = std::sqrt(z * z - 1);
        double r1 = -w0 * (z - root), r2 = -w0 * (z + root);
        remaining = (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
    }
    return 1 - remaining;
}

double Spring::settlingDuration() const {
    const double w0 = 2 * std::numbers::pi / std::max(response_, 1e-6);
    const double z = std::max(dampingFraction_, 0.0);
    // With no damping the spring never settles, so the longest time is used.
    if (z <= 0) return kLongestSettle;
    double estimate;
    if (z < 1) {
        double wd = w0 * std::sqrt(1 - z * z);
        double amplitude = std::sqrt(1 + (z * w0 / wd) * (z * w0 / wd));
        // Time for the envelope amplitude·e^(−z·w0·t) to fall to the tolerance; for the defaults
        // (0.55, 0.825), w0 ≈ 11.42, z·w0 ≈ 9.42 and amplitude ≈ 1.77, giving about 0.79 s.
        estimate = std::log(amplitude / kSettleTolerance) / (z * w0);
    } else {
        // The slowest exponential dominates; step forward until it is inside the tolerance.
        double slowest = z == 1 ? w0 : w0 * (z - std::sqrt(z * z - 1));
        estimate = std::log(1 / kSettleTolerance) / slowest;
        while (estimate < kLongestSettle && std::fabs(1 - value(estimate)) > kSettleTolerance) estimate *= 1.1;
    }
    return std::clamp(estimate, 0.0, kLongestSettle);
}

}  // namespace tilio
