#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "App/TilioGlobalTrackpadGestureConfiguration.hpp"
#include "App/TilioGlobalTrackpadGestureEvent.hpp"
#include "App/TilioTrackpadSample.hpp"

namespace tilio {

// Recognises a four-finger pinch (fingers together) or spread on one trackpad
// from its contact frames, refusing swipes, drifting hands and rotation.
// A plain value with no lock: the owner serialises calls.
//
// Events: `began` when a direction starts (also on a reversal), `changed` on
// every later evaluated frame of an active gesture, `committed` for the active
// direction when the contact set ends (a finger lifts or is added, another
// identifier appears, or the fingers close below the scale floor).
class TilioFourFingerPinchRecognizer {
public:
    using Configuration = TilioGlobalTrackpadGestureConfiguration;
    using Direction = TilioGlobalTrackpadGestureDirection;
    using Event = TilioGlobalTrackpadGestureEvent;

    struct Point {
        double x = 0;
        double y = 0;
    };
    struct RadialEvidence {
        int inwardCount = 0;
        int outwardCount = 0;
        double inwardProjection = 0;
        double outwardProjection = 0;
        double tangentialMotion = 0;
    };

    explicit TilioFourFingerPinchRecognizer(Configuration configuration);

    // `samples` in any order; `timestamp` in monotonic seconds. Samples that
    // repeat an identifier already in the frame are ignored.
    std::optional<Event> consume(std::span<const TilioTrackpadSample> samples, double timestamp);

    void beginContact(std::span<const TilioTrackpadSample> sortedSamples, double timestamp);
    void resetContact();

    static double scale(std::span<const TilioTrackpadSample> samples);
    static double median(std::vector<double> values);
    static Point centroid(std::span<const TilioTrackpadSample> samples);
    static std::map<std::int32_t, double> radii(std::span<const TilioTrackpadSample> samples, Point centre);
    RadialEvidence radialEvidence(std::span<const TilioTrackpadSample> samples, Point currentCentroid) const;

    const Configuration& configuration() const { return configuration_; }
    std::optional<Direction> activeDirection() const { return activeDirection_; }
    bool isSwipeLockedOut() const { return isSwipeLockedOut_; }
    double baselineScale() const { return baselineScale_; }
    double filteredScale() const { return filteredScale_; }
    const std::set<std::int32_t>& trackedIDs() const { return trackedIDs_; }

private:
    std::optional<Event> endOfContact() const;

    Configuration configuration_;
    std::set<std::int32_t> trackedIDs_;
    double startedAt_ = 0;
    double baselineScale_ = 0;
    Point baselineCentroid_;
    std::map<std::int32_t, double> baselineRadii_;
    std::map<std::int32_t, Point> baselinePoints_;
    double filteredScale_ = 0;
    std::optional<Direction> activeDirection_;
    bool isSwipeLockedOut_ = false;
};

}  // namespace tilio
