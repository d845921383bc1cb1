#pragma once

#include "Platform/Geometry.hpp"
#include "Views/ContentView/Core/AppTileMetrics.hpp"

namespace tilio {

// The seven values a page's tile positions follow. Lengths in points, y down;
// `gridTopY` and `gridBottomY` are the centre lines of the first and last row.
struct PagedGridGeometry {
    int columns = 7;
    int rows = 5;
    double pageWidth = 0;
    double pageHeight = 0;
    double horizontalMargin = 0;
    double gridTopY = 0;
    double gridBottomY = 0;

    bool operator==(const PagedGridGeometry&) const = default;

    double columnWidth() const;
    double rowPitch() const;

    // `labelLineHeight` is the label font's line height, rounded up to a whole point.
    AppTileMetrics tileMetrics(double labelLineHeight) const;

    // Centre of display position `index` of a page, in page coordinates.
    double tileX(int index) const;
    double tileY(int index) const;
    // The tile's frame around that centre (not rounded).
    Rect tileFrame(int index, const AppTileMetrics& metrics) const;
    // The slot under a point in page coordinates, always within 0 … columns × rows − 1.
    int slotFromGridPoint(Point point) const;
};

// x, y, width and height each rounded to the nearest device pixel (halves
// away from zero); the scale counts as at least 1.
Rect pixelAlignedRect(const Rect& rect, double backingScale);

// A page-local frame (y down) as the frame of a sublayer of a page layer with
// flipped geometry, whose y runs up from the page's bottom.
Rect mirroredPageFrame(const Rect& frame, double pageHeight);

}  // namespace tilio
