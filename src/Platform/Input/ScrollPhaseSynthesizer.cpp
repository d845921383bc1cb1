/*
 * Gives began or changed phases to phaseless, non-momentum scroll events and schedules a
 * zero-delta ended event. Each new event cancels and reposts that timer, so the end comes
 * quietInterval after the last event.
 */
#include "Platform/Input/ScrollPhaseSynthesizer.hpp"

namespace tilio {

ScrollPhaseSynthesizer::ScrollPhaseSynthesizer(Scheduler& scheduler, std::function<void(const TrackpadScroll&)> deliver,
                                               double quietInterval)
    : scheduler_(scheduler), deliver_(std::move(deliver)), quietInterval_(quietInterval) {}

ScrollPhaseSynthesizer::~ScrollPhaseSynthesizer() { endTimer_.cancel(); }

void ScrollPhaseSynthesizer::reset() {
    endTimer_.cancel();
    inGesture_ = false;
}

void ScrollPhaseSynthesizer::handle(TrackpadScroll event) {
    // A phased or momentum event first drops any synthesized gesture without an ended event.
    if (event.phase != ScrollPhase::none || event.isMomentum) {
        reset();
        deliver_(event);
        return;
    }
    event.phase = inGesture_ ? ScrollPhase::changed : ScrollPhase::began;
    inGesture_ = true;
    endTimer_.cancel();
    endTimer_ = scheduler_.postAfter(quietInterval_, [this] {
        inGesture_ = false;
        deliver_(TrackpadScroll{0, 0, ScrollPhase::ended, false});
    });
    deliver_(event);
}

}  // namespace tilio
