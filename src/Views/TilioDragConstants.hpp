#pragma once

namespace tilio {

// Drag tuning shared by the panel's content and the grid: lengths in points, times in seconds.
struct TilioDragConstants {
    double dragActivationDistance = 6;
    double pageTurnReleaseThreshold = 64;
    double rowChangeHorizontalThreshold = 22;
    double rowCenterTolerance = 12;
    double dragPageTurnEdgeWidth = 56;
    double dragPageTurnDwell = 0.4;
    double dragPageTurnRepeatDwell = 1.0;
    double dragPageTurnCooldown = 0.3;
    double dropTargetIconSize = 108;
};

}  // namespace tilio
