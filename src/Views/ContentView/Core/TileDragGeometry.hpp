#pragma once

#include <algorithm>
#include <cmath>

#include "Platform/Geometry.hpp"

namespace tilio {

// The page geometry a tile drag works in: seven values of the grid and the
// tile size. Page-local points, origin top left, y down.
struct TileDragGeometry {
    int columns = 7;
    int rows = 5;
    double pageWidth = 1512;
    double pageHeight = 982;
    double horizontalMargin = 120.96;
    double gridTopY = 220;
    double gridBottomY = 854;
    double tileWidth = 167;
    double tileHeight = 135;

    int columnCount() const { return std::max(columns, 1); }
    int capacity() const { return columns * rows; }
    double columnWidth() const { return std::max(1.0, pageWidth - 2 * horizontalMargin) / columnCount(); }
    double rowPitch() const { return rows >= 2 ? (gridBottomY - gridTopY) / (rows - 1) : gridBottomY - gridTopY; }
    double tileX(int index) const { return horizontalMargin + (index % columnCount() + 0.5) * columnWidth(); }
    double tileY(int index) const {
        if (rows < 2) return (gridTopY + gridBottomY) / 2;
        return gridTopY + (index / columnCount()) * rowPitch();
    }
    Point slotCenter(int index) const { return {tileX(index), tileY(index)}; }
    Rect slotFrame(int index) const {
        return {tileX(index) - tileWidth / 2, tileY(index) - tileHeight / 2, tileWidth, tileHeight};
    }
    // The square around a slot's centre inside which a dragged tile targets that slot's tile.
    Rect dropSquare(int index, double side = 108) const {
        return {tileX(index) - side / 2, tileY(index) - side / 2, side, side};
    }
    // The slot under a page point: column bands from the left margin, the nearest row's centre line.
    int slotAt(Point p) const {
        int column = std::clamp(static_cast<int>(std::floor((p.x - horizontalMargin) / columnWidth())), 0, columnCount() - 1);
        int row = rows < 2 ? 0
                           : std::clamp(static_cast<int>(std::round((p.y - gridTopY) / std::max(1.0, rowPitch()))), 0,
                                        std::max(rows, 1) - 1);
        return row * columnCount() + column;
    }
};

}  // namespace tilio
