/*
 * Decides where a dragged tile lands and what each page shows while it is carried. slot turns the
 * pointer into a row and then a count of the other tiles ahead of it. pageOrderOverride inserts
 * the dragged id at that count in the target page's items, and displayOrder shows that list on the
 * target page only when it still matches the page's items.
 */
#include "Views/ContentView/Core/InsertionSlot.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

std::optional<int> InsertionSlot::slot(const TileDragGeometry& geometry, Point p,
                                       const std::optional<RowAnchor>& anchor, const std::vector<Uuid>& order,
                                       const Uuid& dragged) {
    // The row pitch is the span between the first and last centre lines shared over the gaps.
    // Example: top 100, bottom 500, five rows gives 100, so y 260 rounds 1.6 to row 2.
    double step = geometry.gridBottomY - geometry.gridTopY;
    if (geometry.rows >= 2) step /= geometry.rows - 1;
    // The floor of 1 keeps the division below finite when the lines coincide or there is a single
    // row.
    step = std::max(1.0, step);
    const int lastRow = std::max(geometry.rows - 1, 0);
    const int row = std::clamp(static_cast<int>(std::round((p.y - geometry.gridTopY) / step)), 0, lastRow);
    const int c = geometry.columnCount();
    // The anchor only gates leaving the origin row; a pointer that stays in that row never returns
    // nullopt here.
    if (anchor && row != anchor->originSlot / c) {
        const int originRow = anchor->originSlot / c;
        const auto& press = anchor->pressPoint;
        // Without a recorded press the row can never change; otherwise the pointer must be at
        // least 22 points sideways from the press.
        if (!press || std::abs(p.x - press->x) < rowChangeHorizontalThreshold) return std::nullopt;
        const double centerLine = geometry.gridTopY + step * row;
        const bool near = std::abs(p.y - centerLine) <= rowCenterTolerance;
        // Beyond means past the new row's centre line in the direction of travel; below the origin
        // row that is greater y.
        const bool beyond = row > originRow ? p.y > centerLine : p.y < centerLine;
        if (!near && !beyond) return std::nullopt;
    }
    // k walks display positions including the dragged tile, so rows and centres match what is
    // drawn; the dragged tile itself is skipped in both counts.
    int count = 0, others = 0;
    for (int k = 0; k < static_cast<int>(order.size()); ++k) {
        if (order[k] == dragged) continue;
        ++others;
        const int itemRow = k / c;
        // Example with 7 columns, row 1, and the pointer between the centres of positions 8 and 9:
        // positions 0 to 6 and 7 and 8 count, giving 9 when none of them is dragged.
        if (itemRow < row || (itemRow == row && p.x > geometry.tileX(k))) ++count;
    }
    const int capacity = geometry.capacity();
    if (capacity < 2) return 0;
    // The slot never passes the end of the other tiles or the page's last slot.
    return std::clamp(count, 0, std::min(capacity - 1, others));
}

// Example: a full page of 35 with a tile dragged in from elsewhere at slot 3 gives 36 ids; the
// last one is dropped, so the page stays at capacity.
std::vector<Uuid> InsertionSlot::pageOrderOverride(const std::vector<Uuid>& pageItems, const Uuid& dragged, int slot,
                                                   int capacity) {
    capacity = std::max(capacity, 1);
    std::vector<Uuid> ids;
    ids.reserve(pageItems.size() + 1);
    for (const auto& id : pageItems)
        if (id != dragged) ids.push_back(id);
    // The insert position is clamped to the list length and to the last slot, so the insert below
    // stays in range.
    const int at = std::max(0, std::min({slot, capacity - 1, static_cast<int>(ids.size())}));
    ids.insert(ids.begin() + at, dragged);
    if (static_cast<int>(ids.size()) > capacity) ids.pop_back();
    return ids;
}

std::vector<Uuid> InsertionSlot::displayOrder(int page, const std::vector<Uuid>& pageItems,
                                              const std::optional<Uuid>& dragged, std::optional<int> targetPage,
                                              const std::vector<Uuid>* override) {
    if (!dragged) return pageItems;
    // A targetPage of nullopt never equals a page, so without a target every page falls through to
    // the plain removal below.
    if (override && targetPage == page) {
        const bool allKnown = std::all_of(override->begin(), override->end(), [&](const Uuid& id) {
            return id == *dragged || std::find(pageItems.begin(), pageItems.end(), id) != pageItems.end();
        });
        // An override naming an item no longer on the page is ignored, and the page shows its
        // items without the dragged one instead.
        if (allKnown) return *override;
    }
    // Off the target page the dragged tile's gap closes.
    std::vector<Uuid> without;
    without.reserve(pageItems.size());
    for (const auto& id : pageItems)
        if (id != *dragged) without.push_back(id);
    return without;
}

}  // namespace tilio
