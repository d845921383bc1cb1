#pragma once

#include <optional>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Platform/Uuid.hpp"
#include "Views/ContentView/Core/TileDragGeometry.hpp"

namespace tilio {

// The tile under a dragged tile's pointer: its id, its drop square (page-local) and the distance to its centre.
struct DropTargetHit {
    Uuid id;
    Rect rect;
    double distance = 0;
    bool operator==(const DropTargetHit&) const = default;
};

// How the pointer entered the current target's square.
enum class DropTargetEntryDirection { fromLeft, fromRight, nonHorizontal };

// Folder-creation targets: which tile the pointer holds, how it got there, and
// whether leaving that tile may reorder it yet.
struct DropTargetSearch {
    static constexpr double dropTargetIconSize = 108;

    // The nearest tile of `order` (the dragged one skipped) whose 108-point
    // square holds p; ties go to the earlier tile. A dragged folder has none.
    static std::optional<DropTargetHit> find(const TileDragGeometry& geometry, Point p, const std::vector<Uuid>& order,
                                             const Uuid& dragged, bool draggedIsFolder);

    static DropTargetEntryDirection entryDirection(const Rect& square, Point previous, Point p);

    // True when the reorder into the entered tile's slot may go ahead: the
    // pointer has left the square on the far side of its entry (either side
    // after a vertical entry). Without a recorded direction it waits.
    static bool passThroughAllowsReorder(std::optional<DropTargetEntryDirection> direction, const Rect& square,
                                         Point p);
};

}  // namespace tilio
