#pragma once

namespace tilio {

// The poof's look at a moment: five frames flipping at fixed key times while
// the smoke grows from 0.72 to 1.0 and, from 0.28 s on, fades out.
struct UninstallPoofTimeline {
    static constexpr double duration = 0.52;
    static constexpr double fadeStart = 0.28;
    static constexpr double safetyMargin = 0.2;  // the finish is forced this long after the end
    static constexpr int frameCount = 5;
    static constexpr double frameKeyTimes[frameCount] = {0, 0.16, 0.34, 0.58, 1.0};

    struct State {
        int frame = 0;  // 0 … 4
        double scale = 0.72;
        double opacity = 1;
    };

    // `elapsed` in seconds since the start; past the end the last state holds.
    static State at(double elapsed);
};

}  // namespace tilio
