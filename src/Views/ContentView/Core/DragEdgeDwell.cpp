/*
 * Tracks how long a drag stays in a page's side strips and reports when a page turn is due. The
 * caller turns the page and calls recordTurn, which restarts the dwell.
 */
#include "Views/ContentView/Core/DragEdgeDwell.hpp"

namespace tilio {

std::optional<int> DragEdgeDwell::update(double x, double pageWidth, double now) {
    // The right strip is checked first, so on a page narrower than 112 points, where the two
    // strips overlap, the right side wins.
    int zone = x > pageWidth - edgeWidth ? 1 : x < edgeWidth ? -1 : 0;
    if (zone == 0) {
        leaveZone();
        return std::nullopt;
    }
    if (zone != side_) {
        side_ = zone;
        enteredAt_ = now;
        hasTurned_ = false;
        return std::nullopt;
    }
    if (!enteredAt_) {
        enteredAt_ = now;
        return std::nullopt;
    }
    // Example: entering at 0 makes a turn due at 0.4. A recordTurn at 0.45 then makes the next one
    // due at 1.45.
    if (now - *enteredAt_ < (hasTurned_ ? repeatDwell : firstDwell)) return std::nullopt;
    if (now - lastTurn_ < cooldown) return std::nullopt;
    return zone;
}

void DragEdgeDwell::recordTurn(double now) {
    lastTurn_ = now;
    enteredAt_ = now;
    hasTurned_ = true;
}

void DragEdgeDwell::leaveZone() {
    side_ = 0;
    enteredAt_.reset();
    hasTurned_ = false;
}

void DragEdgeDwell::reset() {
    leaveZone();
    lastTurn_ = -std::numeric_limits<double>::infinity();
}

std::optional<int> DragEdgeDwell::boundaryPageIndex(int edgeSide, int pageCount, bool edgePageHasItems) {
    if (pageCount <= 0 || !edgePageHasItems) return std::nullopt;
    return edgeSide < 0 ? 0 : pageCount;
}

}  // namespace tilio
