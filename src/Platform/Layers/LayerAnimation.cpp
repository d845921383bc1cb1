/*
 * Computes what an animated layer property shows at a given clock time. valueAt takes the start
 * and end values, falling back to the model value, and uses the begin time, end time and fill mode
 * to decide whether the animation applies. When it does, it asks progress for a fraction and
 * blends the two values with interpolateLayerValue. Spring animations take their duration from the
 * spring's settling time.
 */
#include "Platform/Layers/LayerAnimation.hpp"

#include <algorithm>

namespace tilio {

LayerValue interpolateLayerValue(const LayerValue& from, const LayerValue& to, double t) {
    if (from.index() != to.index()) return to;
    // Linear blend, so from 0 to 10 at t = 0.5 gives 5; a t beyond 1, as from an overshooting
    // spring, extrapolates past `to`.
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    switch (to.index()) {
    case 0: return mix(std::get<double>(from), std::get<double>(to));
    case 1: {
        auto a = std::get<Point>(from), b = std::get<Point>(to);
        return Point{mix(a.x, b.x), mix(a.y, b.y)};
    }
    case 2: {
        auto a = std::get<Rect>(from), b = std::get<Rect>(to);
        return Rect{mix(a.minX(), b.minX()), mix(a.minY(), b.minY()), mix(a.width(), b.width()),
                    mix(a.height(), b.height())};
    }
    case 3: return AffineTransform::interpolate(std::get<AffineTransform>(from), std::get<AffineTransform>(to), t);
    default: return Color::interpolate(std::get<Color>(from), std::get<Color>(to), t);
    }
}

LayerAnimation LayerAnimation::basic(std::string keyPath, std::optional<LayerValue> from,
                                     std::optional<LayerValue> to, double duration, TimingCurve curve) {
    LayerAnimation animation;
    animation.keyPath = std::move(keyPath);
    animation.from = std::move(from);
    animation.to = std::move(to);
    animation.duration = duration;
    animation.timing = curve;
    return animation;
}

LayerAnimation LayerAnimation::spring(std::string keyPath, std::optional<LayerValue> from,
                                      std::optional<LayerValue> to, Spring spring) {
    // basic sets a linear curve, which is then replaced by the spring as the timing.
    LayerAnimation animation = basic(std::move(keyPath), std::move(from), std::move(to), spring.settlingDuration());
    animation.timing = spring;
    return animation;
}

double LayerAnimation::progress(double time) const {
    if (duration <= 0) return 1;
    // Clamped so the timing is never read before the start or past the end: beginTime 10, duration
    // 0.25 and time 10.1 give elapsed 0.1 and a linear progress of 0.4.
    double elapsed = std::clamp(time - beginTime, 0.0, duration);
    // A spring is evaluated in seconds since the start, a curve in the fraction of the duration.
    if (const auto* spring = std::get_if<Spring>(&timing)) return spring->value(elapsed);
    return std::get<TimingCurve>(timing).value(elapsed / duration);
}

std::optional<LayerValue> LayerAnimation::valueAt(double time, const LayerValue& model) const {
    const LayerValue start = from.value_or(model);
    const LayerValue end = to.value_or(model);
    if (time < beginTime) {
        if (fillMode == FillMode::backwards || fillMode == FillMode::both) return start;
        return std::nullopt;
    }
    if (hasEnded(time)) {
        // removedOnCompletion takes precedence over any forwards fill.
        if (removedOnCompletion) return std::nullopt;
        if (fillMode == FillMode::forwards || fillMode == FillMode::both) return end;
        return std::nullopt;
    }
    return interpolateLayerValue(start, end, progress(time));
}

}  // namespace tilio
