#pragma once

#include <optional>
#include <string_view>

#include "Platform/Geometry.hpp"

namespace tilio {

// The screen edge where the Dock sits, and the strip along it into which a
// dragged application leaves the panel for the Dock.
enum class DockEdge { left, right, bottom };

// What the desktop tells about docks on one screen.
struct DockDesktopState {
    bool dockWindowShown = false;   // a mapped window of the dock type
    bool panelCoversDocks = false;  // the panel is full screen, above the docks
    std::optional<Rect> strutArea;  // the screen less the docks' reserved space, when a dock reserves some
    Rect availableArea;             // the screen's available area as the window system reports it
};

struct DockEdgeRules {
    static constexpr double dockPadding = 24;
    static constexpr double minimumDockInset = 1;

    // "left", "right" and "bottom"; anything else is none.
    static std::optional<DockEdge> fromOrientation(std::string_view orientation);
    // The side with the largest inset between a screen and its available area
    // (ties: left, then right, then bottom); none when every inset is below 1 point.
    // Screen coordinates here grow downwards.
    static std::optional<DockEdge> fromInsets(const Rect& screen, const Rect& available);
    // The Dock's side, only while a dock stays visible over the panel: from the
    // docks' reserved space, else from the screen's available area.
    static std::optional<DockEdge> fromDesktop(const Rect& screen, const DockDesktopState& desktop);
    // Within 24 points of the Dock's screen edge, measured from the screen's frame.
    static bool isInZone(Point screenPoint, const Rect& screen, std::optional<DockEdge> edge);
};

}  // namespace tilio
