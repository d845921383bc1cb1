/*
 * Recognises a four-finger pinch or spread from successive trackpad frames, keeping all
 * per-contact state in members between calls to `consume`. Each frame is sorted and deduplicated
 * by identifier; a new identifier set re-baselines through `beginContact` (median pairwise
 * distance B, centroid, per-finger radii and home points), while a wrong finger count or a scale
 * below the floor ends the contact through `endOfContact` and `resetContact`. Later frames smooth
 * the scale, turn it into progress toward the pinch or spread trigger ratios, and lock out swipes.
 * They then gate `began`, `changed` and `committed` events on centroid drift, radial evidence and
 * finger counts.
 */
#include "App/TilioFourFingerPinchRecognizer.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

namespace {

double distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

TilioFourFingerPinchRecognizer::TilioFourFingerPinchRecognizer(Configuration configuration)
    : configuration_(configuration) {}

// With `trackedIDs_` empty, the next frame with the right finger count never matches, so it always
// starts a fresh baseline.
void TilioFourFingerPinchRecognizer::resetContact() {
    trackedIDs_.clear();
    startedAt_ = 0;
    baselineScale_ = 0;
    baselineCentroid_ = {};
    baselineRadii_.clear();
    baselinePoints_.clear();
    filteredScale_ = 0;
    activeDirection_.reset();
    isSwipeLockedOut_ = false;
}

// Callers pass samples already sorted and unique by identifier. `filteredScale_` starts at B, so
// the first smoothed ratio begins near 1, and `startedAt_` is where `requiredStableDuration`
// counts from.
void TilioFourFingerPinchRecognizer::beginContact(std::span<const TilioTrackpadSample> sortedSamples,
                                                  double timestamp) {
    trackedIDs_.clear();
    baselinePoints_.clear();
    for (const auto& sample : sortedSamples) {
        trackedIDs_.insert(sample.id);
        baselinePoints_[sample.id] = {sample.x, sample.y};
    }
    startedAt_ = timestamp;
    baselineScale_ = scale(sortedSamples);
    baselineCentroid_ = centroid(sortedSamples);
    baselineRadii_ = radii(sortedSamples, baselineCentroid_);
    filteredScale_ = baselineScale_;
    activeDirection_.reset();
    isSwipeLockedOut_ = false;
}

// Only a contact that reached an active direction yields `committed`; one that never began, or was
// swipe-locked, ends silently.
std::optional<TilioGlobalTrackpadGestureEvent> TilioFourFingerPinchRecognizer::endOfContact() const {
    if (activeDirection_) return Event::committed(*activeDirection_);
    return std::nullopt;
}

// Taken by value, so sorting leaves the caller's data alone. Example: {1,3,2,4} sorts to 1,2,3,4
// and, being even, gives (2+3)/2 = 2.5; empty gives 0.
double TilioFourFingerPinchRecognizer::median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

// Four fingers give 6 pair distances, and the median averages the 3rd and 4th, so one stray pair
// cannot dominate. Fewer than two samples give 0, which falls below `minimumBaselineScale`.
double TilioFourFingerPinchRecognizer::scale(std::span<const TilioTrackpadSample> samples) {
    if (samples.size() < 2) return 0;
    std::vector<double> distances;
    distances.reserve(samples.size() * (samples.size() - 1) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (std::size_t j = i + 1; j < samples.size(); ++j)
            distances.push_back(distance(samples[i].x, samples[i].y, samples[j].x, samples[j].y));
    return median(std::move(distances));
}

TilioFourFingerPinchRecognizer::Point TilioFourFingerPinchRecognizer::centroid(
    std::span<const TilioTrackpadSample> samples) {
    Point sum;
    for (const auto& sample : samples) {
        sum.x += sample.x;
        sum.y += sample.y;
    }
    // An empty span divides by 1 and yields the origin rather than NaN.
    const double count = samples.empty() ? 1.0 : static_cast<double>(samples.size());
    return {sum.x / count, sum.y / count};
}

std::map<std::int32_t, double> TilioFourFingerPinchRecognizer::radii(std::span<const TilioTrackpadSample> samples,
                                                                     Point centre) {
    std::map<std::int32_t, double> result;
    for (const auto& sample : samples) result[sample.id] = distance(sample.x, sample.y, centre.x, centre.y);
    return result;
}

// For each finger with a home point, its motion net of the hand's translation is projected on the
// unit vector from the baseline centroid to that home; negative means toward the centre. Motion
// counts only beyond 1% of B, e.g. 0.004 when B is 0.4.
TilioFourFingerPinchRecognizer::RadialEvidence TilioFourFingerPinchRecognizer::radialEvidence(
    std::span<const TilioTrackpadSample> samples, Point currentCentroid) const {
    RadialEvidence evidence;
    if (samples.empty()) return evidence;
    const Point c0 = baselineCentroid_;
    const double threshold = 0.01 * baselineScale_;
    double inwardSum = 0;
    double outwardSum = 0;
    double tangentialSum = 0;
    for (const auto& sample : samples) {
        auto home = baselinePoints_.find(sample.id);
        if (home == baselinePoints_.end()) continue;
        const Point h = home->second;
        const double lx = h.x - c0.x;
        const double ly = h.y - c0.y;
        // The 0.0001 floor avoids dividing by zero when a home point sits on the centroid.
        const double length = std::max(std::hypot(lx, ly), 0.0001);
        const double ux = lx / length;
        const double uy = ly / length;
        // The finger's own movement, with the hand's translation removed.
        const double fx = (sample.x - h.x) - (currentCentroid.x - c0.x);
        const double fy = (sample.y - h.y) - (currentCentroid.y - c0.y);
        const double r = fx * ux + fy * uy;
        // Cross product magnitude, i.e. sideways motion such as rotation, summed for every finger
        // whatever the threshold.
        tangentialSum += std::abs(fy * ux - uy * fx);
        if (r <= -threshold) {
            ++evidence.inwardCount;
            inwardSum += -r;
        } else if (r >= threshold) {
            ++evidence.outwardCount;
            outwardSum += r;
        }
    }
    // Means divide by every sample, including those below the threshold.
    const double n = static_cast<double>(samples.size());
    evidence.inwardProjection = inwardSum / n;
    evidence.outwardProjection = outwardSum / n;
    evidence.tangentialMotion = tangentialSum / n;
    return evidence;
}

std::optional<TilioGlobalTrackpadGestureEvent> TilioFourFingerPinchRecognizer::consume(
    std::span<const TilioTrackpadSample> input, double timestamp) {
    const Configuration& c = configuration_;

    // Sorted by identifier, one sample per identifier.
    std::vector<TilioTrackpadSample> samples(input.begin(), input.end());
    // A stable sort followed by unique keeps the first sample given for each identifier.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const TilioTrackpadSample& a, const TilioTrackpadSample& b) { return a.id < b.id; });
    samples.erase(std::unique(samples.begin(), samples.end(),
                              [](const TilioTrackpadSample& a, const TilioTrackpadSample& b) { return a.id == b.id; }),
                  samples.end());

    if (static_cast<int>(samples.size()) != c.fingerCount) {
        auto result = endOfContact();
        resetContact();
        return result;
    }

    // `trackedIDs_` is a std::set, iterated in ascending order, so it lines up element by element
    // with the sorted samples.
    bool sameSet = samples.size() == trackedIDs_.size();
    if (sameSet) {
        auto tracked = trackedIDs_.begin();
        for (const auto& sample : samples) {
            if (*tracked++ != sample.id) {
                sameSet = false;
                break;
            }
        }
    }
    if (!sameSet) {
        auto result = endOfContact();
        beginContact(samples, timestamp);
        return result;
    }

    const double current = scale(samples);
    if (std::isnan(current) || current < c.minimumBaselineScale) {
        auto result = endOfContact();
        resetContact();
        return result;
    }

    const Point centre = centroid(samples);
    // Within the stable duration (8 ms by default) nothing is evaluated and `filteredScale_` is
    // not updated.
    if (timestamp - startedAt_ < c.requiredStableDuration) return std::nullopt;

    const RadialEvidence evidence = radialEvidence(samples, centre);

    // The factor is clamped to [0,1]. Example: current 0.36, filtered 0.4, a 0.88 gives 0.3168 +
    // 0.048 = 0.3648, and s = 0.3648 / 0.4 = 0.912.
    const double a = c.scaleSmoothingFactor > 0 ? std::min(c.scaleSmoothingFactor, 1.0) : 0.0;
    filteredScale_ = a * current + (1 - a) * filteredScale_;

    const double B = baselineScale_;
    const double s = filteredScale_ / std::max(B, 0.0001);
    const double drift = distance(baselineCentroid_.x, baselineCentroid_.y, centre.x, centre.y);
    // With B 0.4, the centroid may drift up to 0.26 × 0.4 = 0.104; the 0.02 floor covers small
    // hands.
    const bool stable = drift <= std::max(0.02, c.maximumCentroidDriftRatio * B);

    int shrinking = 0;
    int growing = 0;
    for (const auto& sample : samples) {
        auto baseline = baselineRadii_.find(sample.id);
        if (baseline == baselineRadii_.end()) continue;
        // A finger counts as shrinking or growing only past a 1.5% change in its distance to the
        // current centroid.
        const double q = distance(sample.x, sample.y, centre.x, centre.y) / std::max(baseline->second, 0.0001);
        if (q <= 0.985) ++shrinking;
        if (q >= 1.015) ++growing;
    }

    // With defaults, s = 0.912 gives P = 0.088 / 0.2 = 0.44 and S = 0. `signedProgress` is
    // positive while pinching.
    const double P = clamp01((1 - s) / std::max(0.0001, 1 - c.pinchInTriggerScaleRatio));
    const double S = clamp01((s - 1) / std::max(0.0001, c.spreadOutTriggerScaleRatio - 1));
    const double signedProgress = s <= 1 ? P : -S;

    // The lockout is set only while no direction is active, so a locked contact emits nothing
    // until its identifier set changes or it ends.
    if (isSwipeLockedOut_) return std::nullopt;

    // A swipe needs drift of at least 0.07 B (min 0.018) that is 2.25 times the larger mean radial
    // projection. With B 0.4 that means drift ≥ 0.028.
    if (!activeDirection_ &&
        drift >= std::max(0.018, c.swipeLockoutTranslationRatio * B) &&
        drift >= c.swipeLockoutTranslationDominanceRatio *
                     std::max({evidence.inwardProjection, evidence.outwardProjection, 0.006 * B})) {
        isSwipeLockedOut_ = true;
        return std::nullopt;
    }

    // Ties favour pinch.
    const bool pinch = P >= S;
    const Direction candidate = pinch ? Direction::pinchIn : Direction::spreadOut;
    const double p = pinch ? P : S;
    const double projection = pinch ? evidence.inwardProjection : evidence.outwardProjection;
    const int fingers = pinch ? evidence.inwardCount : evidence.outwardCount;
    const int radiusCount = pinch ? shrinking : growing;
    const bool same = activeDirection_ == candidate;

    // A new or reversed direction must pass the activation threshold. A first start must also show
    // little drift and little tangential motion relative to its radial motion, plus radial motion
    // of at least 0.028 B.
    bool accepted = stable;
    if (accepted && !same) accepted = p >= c.activationProgressThreshold;
    if (accepted && !activeDirection_) {
        accepted = drift <= std::max(c.maximumActivationTranslationRatio * projection, 0.014) &&
                   projection >= c.minimumActivationRadialMotionRatio * B &&
                   evidence.tangentialMotion <= std::max(c.minimumActivationRadialMotionRatio * B,
                                                         c.maximumActivationTangentialRatio * projection);
    }
    if (accepted) {
        // With defaults both cases need 2 fingers. Both the projection count and the radius count
        // must reach it, and a need of 0 or less still requires one of each.
        const int need = same ? std::min(c.fingerCount, c.minimumTrackingFingerCount)
                              : std::min(c.minimumTrackingFingerCount, c.minimumParticipatingFingerCount);
        accepted = need > 0 ? (fingers >= need && radiusCount >= need) : (fingers > 0 && radiusCount > 0);
    }
    if (accepted) accepted = same ? p > c.movementDeadZone : p > c.activationProgressThreshold;

    // Passing the gates in a different direction while one is active switches to it with `began`
    // and emits no `committed` for the old direction.
    if (accepted) {
        if (same) return Event::changed(candidate, p, signedProgress);
        activeDirection_ = candidate;
        return Event::began(candidate);
    }
    // An active gesture that fails the gates still reports its current progress in the active
    // direction, so progress can fall back; NaN reports zeros.
    if (!activeDirection_) return std::nullopt;
    if (std::isnan(signedProgress)) return Event::changed(*activeDirection_, 0, 0);
    return Event::changed(*activeDirection_, std::abs(signedProgress), signedProgress);
}

}  // namespace tilio
