#pragma once

namespace tilio {

// Phases of a scroll gesture.
enum class ScrollPhase { none, began, changed, ended, cancelled };

// One precise (trackpad) scroll event: deltas in points, positive when the
// content should move right or down.
struct TrackpadScroll {
    double dx = 0;
    double dy = 0;
    ScrollPhase phase = ScrollPhase::none;
    bool isMomentum = false;
};

}  // namespace tilio
