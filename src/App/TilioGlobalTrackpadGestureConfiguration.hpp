#pragma once

namespace tilio {

// Tuning of the four-finger pinch. The defaults are the values the activation
// controller uses; it sets `isEnabled` from the settings. B below is the
// contact's baseline scale (median pairwise finger distance at its first frame).
struct TilioGlobalTrackpadGestureConfiguration {
    bool isEnabled = false;
    int fingerCount = 4;
    double pinchInTriggerScaleRatio = 0.8;
    double spreadOutTriggerScaleRatio = 1.2;
    int minimumTrackingFingerCount = 2;
    int minimumParticipatingFingerCount = 3;
    double requiredStableDuration = 0.008;  // seconds
    double minimumBaselineScale = 0.1;
    double maximumCentroidDriftRatio = 0.26;            // × B, at least 0.02
    double movementDeadZone = 0.014;
    double activationProgressThreshold = 0.055;
    double maximumActivationTranslationRatio = 1.65;    // × mean radial projection, at least 0.014
    double minimumActivationRadialMotionRatio = 0.028;  // × B
    double maximumActivationTangentialRatio = 1.35;     // × mean radial projection
    double swipeLockoutTranslationRatio = 0.07;         // × B, at least 0.018
    double swipeLockoutTranslationDominanceRatio = 2.25;
    double scaleSmoothingFactor = 0.88;

    bool operator==(const TilioGlobalTrackpadGestureConfiguration&) const = default;
};

}  // namespace tilio
