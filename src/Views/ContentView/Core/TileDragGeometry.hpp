#pragma once

#include <algorithm>

#include "Platform/Geometry.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"

namespace tilio {

// The page geometry a tile drag works in: the grid's seven values and the
// tile size. Page-local points, origin top left, y down.
struct TileDragGeometry : PagedGridGeometry {
    double tileWidth = 167;
    double tileHeight = 135;

    // A 1512 × 982 panel's page, as the tests and benchmarks use it.
    TileDragGeometry() : PagedGridGeometry{7, 5, 1512, 982, 120.96, 220, 854} {}
    TileDragGeometry(const PagedGridGeometry& grid, double width, double height)
        : PagedGridGeometry(grid), tileWidth(width), tileHeight(height) {}

    int columnCount() const { return std::max(columns, 1); }
    int capacity() const { return columns * rows; }
    Point slotCenter(int index) const { return {tileX(index), tileY(index)}; }
    Rect slotFrame(int index) const {
        return {tileX(index) - tileWidth / 2, tileY(index) - tileHeight / 2, tileWidth, tileHeight};
    }
    // The square around a slot's centre inside which a dragged tile targets that slot's tile.
    Rect dropSquare(int index, double side = 108) const {
        return {tileX(index) - side / 2, tileY(index) - side / 2, side, side};
    }
};

}  // namespace tilio
