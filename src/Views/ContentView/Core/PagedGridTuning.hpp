#pragma once

#include "Platform/Layers/Spring.hpp"
#include "Platform/Layers/TimingCurve.hpp"

namespace tilio {

// The paged grid's tuning constants, fixed when a grid is created. Lengths in
// points, times in seconds.
struct PagedGridTuning {
    double dragActivationDistance = 6;
    double pageTurnReleaseThreshold = 64;
    double rowChangeHorizontalThreshold = 22;
    double rowCenterTolerance = 12;
    double dragPageTurnEdgeWidth = 56;
    double dragPageTurnDwell = 0.4;
    double dragPageTurnRepeatDwell = 1.0;
    double dragPageTurnCooldown = 0.3;
    double dropTargetIconSize = 108;
    double mouseWheelPageTurnCooldown = 0.22;
    double tileReorderAnimationDuration = 0.52;
    double tileDropTargetFinishAnimationDuration = 0.18;
    bool enablesAppSystemDragBridge = true;
    double appSystemDragBridgeDockPadding = 24;
    double minimumDockInsetForSystemDragBridge = 1;
};

// Durations and curves of the grid's motion.
namespace PagedGridMotion {
// Every move of a tile, and the selection plate's slide.
inline constexpr TimingCurve tileMoveCurve{0.22, 1.0, 0.36, 1.0};
inline constexpr const char* tileReorderAnimationKey = "tileReorderPosition";
inline constexpr double pageSlideDuration = 0.34;
inline constexpr TimingCurve pageSlideCurve = TimingCurve::easeOut();
inline constexpr double nearbyPageRenderDelay = 0.18;
inline constexpr double selectionSlideDuration = 0.18;
inline constexpr double selectionFadeInDuration = 0.16;
inline constexpr double selectionFadeOutDuration = 0.12;
inline constexpr double selectionInitialScale = 0.68;
inline constexpr Spring selectionGrowSpring{0.2, 0.85};
inline constexpr Spring pressedSpring{0.1, 0.85};
inline constexpr Spring dropTargetSpring{0.2, 0.85};
inline constexpr Spring dropTargetProgressSpring{0.22, 0.85};
}  // namespace PagedGridMotion

}  // namespace tilio
