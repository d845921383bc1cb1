/*
 * Pure paging decisions over pointer and wheel input: clamped page steps, drag thresholds, and a
 * cooldown rule for wheel turns, with no state of their own.
 */
#include "Views/ContentView/Core/PagedGridPaging.hpp"

#include <algorithm>
#include <cmath>

namespace tilio::PagedGridPaging {

// A count of 0 or 1 keeps page 0.
int nextPage(int currentPage, int pageCount) { return std::min(currentPage + 1, std::max(pageCount - 1, 0)); }

int previousPage(int currentPage) { return std::max(currentPage - 1, 0); }

int pageAfterDrag(int currentPage, int pageCount, double translationX, double threshold) {
    if (translationX < -threshold) return nextPage(currentPage, pageCount);
    if (translationX > threshold) return previousPage(currentPage);
    return currentPage;
}

bool startsPageDrag(Point press, Point point, double activationDistance) {
    const double dx = point.x - press.x, dy = point.y - press.y;
    // Exactly the activation distance starts a drag, and equal sideways and vertical travel counts
    // as sideways.
    return std::hypot(dx, dy) >= activationDistance && std::abs(dx) >= std::abs(dy);
}

bool isClick(Point press, Point release, double activationDistance) {
    return std::hypot(release.x - press.x, release.y - press.y) < activationDistance;
}

WheelDecision mouseWheel(double dx, double dy, double now, double lastTurnTime, double cooldown) {
    const double delta = std::abs(dx) >= std::abs(dy) ? dx : dy;
    // A zero delta is not used, so the event passes on.
    if (delta == 0) return {};
    if (now - lastTurnTime < cooldown) return {true, 0};
    // A negative delta, leftward or upward, turns to the next page.
    return {true, delta < 0 ? 1 : -1};
}

}  // namespace tilio::PagedGridPaging
