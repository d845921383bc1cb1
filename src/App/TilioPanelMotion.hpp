#pragma once

#include "Platform/Layers/TimingCurve.hpp"

namespace tilio {

// Durations, curves and scales of the launch panel's motion.
namespace TilioPanelMotion {

inline constexpr double presentationAlphaDuration = 0.2;
inline constexpr double presentationScaleDuration = 0.34;
inline constexpr double presentationStartScale = 1.1;
inline constexpr TimingCurve presentationCurve{0.22, 0, 0.2, 1};

inline constexpr double dismissalAlphaDuration = 0.16;
inline constexpr double dismissalScaleDuration = 0.2;
inline constexpr double dismissalEndScale = 1.035;
inline constexpr TimingCurve dismissalCurve{0.36, 0, 1, 1};
// The dismissal's last step runs this long after it starts.
inline constexpr double dismissalCompletionDelay = 0.2 + 0.01;

// The search field is focused once the presentation's scale has settled.
inline constexpr double searchFocusDelay = 0.34 + 0.04;

// Interactive pinch.
inline constexpr double gestureDeadBand = 0.003;
inline constexpr double gestureTransitionSplit = 0.5;
inline constexpr double pinchInOpenThreshold = 0.38;     // open when at least this
inline constexpr double spreadOutOpenThreshold = 0.62;   // open when above this
inline constexpr double settleDuration = 0.1;
inline constexpr TimingCurve settleCurve{0.22, 0, 0.2, 1};
inline constexpr double settleCompletionDelay = 0.1 + 0.01;
inline constexpr double settledOpenThreshold = 0.5;

// The panel reaches this far past the top edge of its screen.
inline constexpr double panelTopOverhang = 20;

// Window levels: floating (the menu bar stays above) and status (the panel covers it).
inline constexpr int floatingWindowLevel = 3;
inline constexpr int statusWindowLevel = 25;

}  // namespace TilioPanelMotion

}  // namespace tilio
