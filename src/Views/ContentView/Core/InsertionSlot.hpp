#pragma once

#include <optional>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Platform/Uuid.hpp"
#include "Views/ContentView/Core/TileDragGeometry.hpp"

namespace tilio {

// Where a dragged tile would go, and the order a page shows meanwhile.
struct InsertionSlot {
    static constexpr double rowChangeHorizontalThreshold = 22;
    static constexpr double rowCenterTolerance = 12;

    // The row a drag started in, on the page of the press: it keeps the order
    // from flickering while the pointer wobbles up and down. Another page has
    // no such row.
    struct RowAnchor {
        int originSlot = 0;
        std::optional<Point> pressPoint;
    };

    // The slot for pointer p on a page whose display order is `order`. With an
    // anchor it is nullopt while p may not leave the anchor's row yet: a row
    // change needs 22 points of sideways travel from the press and the pointer
    // within 12 points of the new row's centre line or beyond it. Without one
    // the slot follows the pointer. On the target row every other tile whose
    // centre lies strictly left of p counts; a pointer on a centre counts that
    // tile to its right.
    static std::optional<int> slot(const TileDragGeometry& geometry, Point p, const std::optional<RowAnchor>& anchor,
                                   const std::vector<Uuid>& order, const Uuid& dragged);

    // The live order of the target page: its items without the dragged one,
    // the dragged one inserted at the slot, cut to the page's capacity.
    static std::vector<Uuid> pageOrderOverride(const std::vector<Uuid>& pageItems, const Uuid& dragged, int slot,
                                               int capacity);

    // What page `page` shows during a drag: the override on the target page
    // when it names only items of the page (or the dragged one), otherwise the
    // page without the dragged item. Without a drag, the page as given.
    static std::vector<Uuid> displayOrder(int page, const std::vector<Uuid>& pageItems,
                                          const std::optional<Uuid>& dragged, std::optional<int> targetPage,
                                          const std::vector<Uuid>* override);
};

}  // namespace tilio
