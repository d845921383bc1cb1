#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// One-shot requests from the panel to the grid. Each carries a fresh
// identifier; the grid acts on an identifier once, however often the panel
// passes the same record.

// A drag handed in from an open folder. Points in the grid view's coordinates.
struct RootDragStartRequest {
    Uuid id;
    Uuid itemID;       // already moved onto a page
    Point startPoint;  // where the press began
    Point currentPoint;
    Size fingerOffset;  // pointer minus the dragged tile's centre
    int targetPage = 0;
    bool operator==(const RootDragStartRequest&) const = default;
};

// Where a cancelled carry goes back to: a slot of a page, or the folder tile there that takes it back.
struct TileDragHome {
    int page = 0;
    int slot = 0;
    bool intoFolder = false;
};

// Animate the next page change to `targetPage`.
struct PageTurnAnimationRequest {
    Uuid id;
    int targetPage = 0;
    bool operator==(const PageTurnAnimationRequest&) const = default;
};

// Slide the remaining tiles into the gap once `removedItemID` has left the pages.
struct GridCompactionAnimationRequest {
    Uuid id;
    Uuid removedItemID;
    bool operator==(const GridCompactionAnimationRequest&) const = default;
};

}  // namespace tilio
