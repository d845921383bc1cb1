/*
 * Finds the tile whose drop square holds a dragged tile's pointer and records which side the
 * pointer entered from. It then decides when the pointer has passed through the square far enough
 * to allow a reorder.
 */
#include "Views/ContentView/Core/DropTargetSearch.hpp"

#include <cmath>

namespace tilio {

std::optional<DropTargetHit> DropTargetSearch::find(const TileDragGeometry& geometry, Point p,
                                                    const std::vector<Uuid>& order, const Uuid& dragged,
                                                    bool draggedIsFolder) {
    if (draggedIsFolder) return std::nullopt;
    std::optional<DropTargetHit> best;
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        if (order[i] == dragged) continue;
        Rect square = geometry.dropSquare(i, dropTargetIconSize);
        if (!square.contains(p)) continue;
        Point center = geometry.slotCenter(i);
        double distance = std::hypot(p.x - center.x, p.y - center.y);
        // Only a strictly smaller distance replaces the best hit, so equal distances keep the
        // earlier index.
        if (!best || distance < best->distance) best = DropTargetHit{order[i], square, distance};
    }
    return best;
}

DropTargetEntryDirection DropTargetSearch::entryDirection(const Rect& square, Point previous, Point p) {
    // From the left means the previous point was at or left of the left edge and the current point
    // is past it; from the right mirrors this on the right edge. Every other move counts as
    // non-horizontal, including a vertical entry or a move that starts inside the square's x
    // range.
    if (square.minX() >= previous.x && square.minX() < p.x) return DropTargetEntryDirection::fromLeft;
    if (square.maxX() <= previous.x)
        return square.maxX() > p.x ? DropTargetEntryDirection::fromRight : DropTargetEntryDirection::nonHorizontal;
    return DropTargetEntryDirection::nonHorizontal;
}

bool DropTargetSearch::passThroughAllowsReorder(std::optional<DropTargetEntryDirection> direction, const Rect& square,
                                                Point p) {
    if (!direction) return false;
    switch (*direction) {
    case DropTargetEntryDirection::fromLeft: return p.x >= square.maxX();
    case DropTargetEntryDirection::fromRight: return p.x <= square.minX();
    case DropTargetEntryDirection::nonHorizontal: return p.x <= square.minX() || p.x >= square.maxX();
    }
    return false;
}

}  // namespace tilio
