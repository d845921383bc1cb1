#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "Platform/AffineTransform.hpp"
#include "Platform/Color.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Layers/Spring.hpp"
#include "Platform/Layers/TimingCurve.hpp"

namespace tilio {

// Names of the layer properties that actions and animations refer to.
namespace LayerKey {
inline constexpr const char* position = "position";
inline constexpr const char* bounds = "bounds";
inline constexpr const char* opacity = "opacity";
inline constexpr const char* transform = "transform";
inline constexpr const char* backgroundColor = "backgroundColor";
// Changes that are never interpolated but may still have an action entry.
inline constexpr const char* frame = "frame";
inline constexpr const char* hidden = "hidden";
inline constexpr const char* contents = "contents";
inline constexpr const char* sublayers = "sublayers";
inline constexpr const char* onOrderIn = "onOrderIn";
inline constexpr const char* onOrderOut = "onOrderOut";
}  // namespace LayerKey

// The value of an animatable property: opacity (double), position (Point),
// bounds (Rect), transform (AffineTransform) or background colour (Color).
using LayerValue = std::variant<double, Point, Rect, AffineTransform, Color>;

// Blends two values of the same kind; a mismatch yields `to`.
LayerValue interpolateLayerValue(const LayerValue& from, const LayerValue& to, double t);

// Whether an animation shows its end values outside its active time.
enum class FillMode { removed, forwards, backwards, both };

// One animation of a layer property over the clock. Times are absolute clock
// seconds; a begin time of 0 means "when it is added to a layer". Without a
// `from` (or `to`) value the animation starts (or ends) at the layer's model value.
struct LayerAnimation {
    std::string keyPath;
    std::optional<LayerValue> from;
    std::optional<LayerValue> to;
    double duration = 0.25;
    double beginTime = 0;
    std::variant<TimingCurve, Spring> timing = TimingCurve::linear();
    FillMode fillMode = FillMode::removed;
    bool removedOnCompletion = true;
    // Called once: with true when the animation ran to its end, false when it
    // was removed or replaced before.
    std::function<void(bool finished)> completion;

    static LayerAnimation basic(std::string keyPath, std::optional<LayerValue> from, std::optional<LayerValue> to,
                                double duration, TimingCurve curve = TimingCurve::linear());
    // Lasts as long as the spring takes to settle.
    static LayerAnimation spring(std::string keyPath, std::optional<LayerValue> from, std::optional<LayerValue> to,
                                 Spring spring);

    double endTime() const { return beginTime + duration; }
    bool hasEnded(double time) const { return time >= endTime(); }
    // Progress through the timing curve or spring at `time`, unclamped.
    double progress(double time) const;
    // The value shown at `time`, or nothing when the animation does not apply then.
    std::optional<LayerValue> valueAt(double time, const LayerValue& model) const;
};

}  // namespace tilio
