/*
 * Maps elapsed time to frame, scale and opacity. The frame is the last key time reached, so frame
 * 4 shows only at the very end. Scale eases from 0.72 to 0.96 over the first 38 %, then on to 1.0.
 * After 0.28 s, opacity falls along an ease-in curve.
 */
#include "Views/Uninstaller/Core/UninstallPoofTimeline.hpp"

#include <algorithm>

#include "Platform/Layers/TimingCurve.hpp"

namespace tilio {

UninstallPoofTimeline::State UninstallPoofTimeline::at(double elapsed) {
    const double t = std::clamp(elapsed, 0.0, duration);
    const double u = t / duration;
    State state;
    for (int i = 0; i < frameCount; ++i)
        if (u >= frameKeyTimes[i]) state.frame = i;
    constexpr double scaleKey = 0.38;
    if (u < scaleKey) state.scale = 0.72 + (0.96 - 0.72) * TimingCurve::easeOut().value(u / scaleKey);
    else state.scale = 0.96 + (1.0 - 0.96) * TimingCurve::easeInEaseOut().value((u - scaleKey) / (1 - scaleKey));
    if (t > fadeStart) state.opacity = 1 - TimingCurve::easeIn().value((t - fadeStart) / (duration - fadeStart));
    return state;
}

}  // namespace tilio
