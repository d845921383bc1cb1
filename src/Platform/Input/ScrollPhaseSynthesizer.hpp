#pragma once

#include <functional>

#include "Platform/Input/ScrollEvent.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// Gives phases to precise scroll events from devices that report none (X11
// touchpads): the first event after a quiet spell is "began", the following
// ones "changed", and once `quietInterval` passes without an event a
// synthesized "ended" with zero deltas is delivered. Events that carry a
// phase of their own, and momentum events, pass through unchanged.
class ScrollPhaseSynthesizer {
public:
    static constexpr double defaultQuietInterval = 0.12;

    ScrollPhaseSynthesizer(Scheduler& scheduler, std::function<void(const TrackpadScroll&)> deliver,
                           double quietInterval = defaultQuietInterval);
    ~ScrollPhaseSynthesizer();
    ScrollPhaseSynthesizer(const ScrollPhaseSynthesizer&) = delete;
    ScrollPhaseSynthesizer& operator=(const ScrollPhaseSynthesizer&) = delete;

    void handle(TrackpadScroll event);
    // Forgets a gesture in progress without delivering its end.
    void reset();
    bool isInGesture() const { return inGesture_; }

private:
    Scheduler& scheduler_;
    std::function<void(const TrackpadScroll&)> deliver_;
    double quietInterval_;
    bool inGesture_ = false;
    CancelHandle endTimer_;
};

}  // namespace tilio
