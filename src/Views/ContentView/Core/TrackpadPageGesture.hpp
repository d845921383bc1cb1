#pragma once

#include <optional>

#include "Platform/Geometry.hpp"
#include "Platform/Input/ScrollEvent.hpp"

namespace tilio {

// Follows one horizontal trackpad swipe across pages: starts on the first
// event (or a "began"), gives up on a mostly vertical start, becomes a page
// drag after the activation distance, and ends on "ended", "cancelled",
// momentum, an interruption or a lift. The grid applies the returned step to its page container.
class TrackpadPageGesture {
public:
    explicit TrackpadPageGesture(double activationDistance = 6) : activationDistance_(activationDistance) {}

    struct Step {
        bool used = false;                     // the grid swallowed the event
        std::optional<double> containerX;      // move the container there at once
        std::optional<double> finishTranslation;  // finish the page drag with this x travel
        bool settleBack = false;               // animate the container back to the current page
        bool operator==(const Step&) const = default;
    };

    // `containerX` is where the container is seen now (read when a gesture starts).
    Step handle(const TrackpadScroll& event, double containerX);
    // An event the grid cannot page with (one page, a drag) or a hide: settles a running page drag back.
    // The rest of a gesture tracked so far moves nothing, up to its end or a new beginning; so too after
    // lift().
    Step interrupt();
    // A press: the page drag finishes with its travel, as if the fingers had lifted.
    Step lift();

    bool isTracking() const { return tracking_; }
    bool isPageDragging() const { return dragging_; }
    Size accumulated() const { return accumulated_; }

private:
    void reset();

    double activationDistance_;
    bool tracking_ = false;
    bool dragging_ = false;
    bool interrupted_ = false;
    Size accumulated_;
    double startOffsetX_ = 0;
};

}  // namespace tilio
