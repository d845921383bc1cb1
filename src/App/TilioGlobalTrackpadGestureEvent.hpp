#pragma once

#include "App/TilioGlobalTrackpadGestureDirection.hpp"

namespace tilio {

// One step of a four-finger pinch. `progress` (0...1) and `opennessDelta`
// (signed progress: positive while the fingers are closer than at the start)
// are meaningful for `changed` only.
struct TilioGlobalTrackpadGestureEvent {
    enum class Kind { began, changed, committed, cancelled };

    Kind kind = Kind::began;
    TilioGlobalTrackpadGestureDirection direction = TilioGlobalTrackpadGestureDirection::pinchIn;
    double progress = 0;
    double opennessDelta = 0;

    static TilioGlobalTrackpadGestureEvent began(TilioGlobalTrackpadGestureDirection direction) {
        return {Kind::began, direction, 0, 0};
    }
    static TilioGlobalTrackpadGestureEvent changed(TilioGlobalTrackpadGestureDirection direction, double progress,
                                                   double opennessDelta) {
        return {Kind::changed, direction, progress, opennessDelta};
    }
    static TilioGlobalTrackpadGestureEvent committed(TilioGlobalTrackpadGestureDirection direction) {
        return {Kind::committed, direction, 0, 0};
    }
    static TilioGlobalTrackpadGestureEvent cancelled(TilioGlobalTrackpadGestureDirection direction) {
        return {Kind::cancelled, direction, 0, 0};
    }

    bool operator==(const TilioGlobalTrackpadGestureEvent&) const = default;
};

}  // namespace tilio
