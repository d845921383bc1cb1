/*
 * Turns a stream of trackpad scroll events into page-drag steps for the grid. handle() starts
 * tracking on a "began" or on the first event after idle, remembers the container's x, adds up
 * travel, and becomes a drag only once the travel passes the activation distance and is mostly
 * horizontal. interrupt() and lift() end a gesture from outside and set the interrupted flag, so
 * the rest of that gesture's events are swallowed until it ends or a new one begins.
 */
#include "Views/ContentView/Core/TrackpadPageGesture.hpp"

#include <cmath>

namespace tilio {

void TrackpadPageGesture::reset() {
    tracking_ = dragging_ = false;
    accumulated_ = {};
    startOffsetX_ = 0;
}

TrackpadPageGesture::Step TrackpadPageGesture::interrupt() {
    Step step;
    step.settleBack = dragging_;
    // Only a gesture being tracked sets the flag; a flag already set stays set.
    interrupted_ = interrupted_ || tracking_;
    reset();
    return step;
}

TrackpadPageGesture::Step TrackpadPageGesture::lift() {
    Step step;
    if (dragging_) step.finishTranslation = accumulated_.width;
    interrupted_ = interrupted_ || tracking_;
    reset();
    return step;
}

TrackpadPageGesture::Step TrackpadPageGesture::handle(const TrackpadScroll& e, double containerX) {
    Step step;
    if (e.isMomentum) {
        if (tracking_) {
            step.settleBack = dragging_;
            reset();
        }
        // Horizontal momentum belongs to the swipe; vertical momentum goes on.
        step.used = std::abs(e.dx) > std::abs(e.dy);
        return step;
    }
    // Once interrupted, every event is swallowed. "ended" or "cancelled" clears the flag but is
    // still swallowed; only a "began" goes on to start a new gesture.
    if (interrupted_) {
        interrupted_ = e.phase != ScrollPhase::began && e.phase != ScrollPhase::ended &&
                       e.phase != ScrollPhase::cancelled;
        if (interrupted_ || e.phase != ScrollPhase::began) {
            step.used = true;
            return step;
        }
    }
    if (e.phase == ScrollPhase::began || !tracking_) {
        reset();
        tracking_ = true;
        startOffsetX_ = containerX;
    }
    // Ties count as vertical, e.g. dx 3, dy 3. The event is left unused so it can scroll something
    // else.
    if (std::abs(e.dx) <= std::abs(e.dy) && !dragging_) {
        reset();
        return step;
    }
    if (e.phase == ScrollPhase::cancelled) {
        step.settleBack = dragging_;
        reset();
        step.used = true;
        return step;
    }
    accumulated_.width += e.dx;
    accumulated_.height += e.dy;
    if (!dragging_) {
        // With a distance of 6: travel (5, 3) has length about 5.83 and is swallowed while
        // waiting; (6, 2) at about 6.32 starts the drag.
        if (std::hypot(accumulated_.width, accumulated_.height) < activationDistance_) {
            step.used = true;
            return step;
        }
        if (std::abs(accumulated_.width) < std::abs(accumulated_.height)) {
            reset();
            return step;
        }
        dragging_ = true;
    }
    // The container follows the fingers from where it was when the gesture began.
    step.containerX = startOffsetX_ + accumulated_.width;
    if (e.phase == ScrollPhase::ended) {
        step.finishTranslation = accumulated_.width;
        reset();
    }
    step.used = true;
    return step;
}

}  // namespace tilio
