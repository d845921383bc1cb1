/*
 * Derives every tile position, size and frame, and the slot under a point, from the seven layout
 * values. tileMetrics sizes tiles from columnWidth and rowPitch, and tileFrame centres those sizes
 * on tileX and tileY. Two free helpers round frames to device pixels and flip them for a y-up page
 * layer.
 */
#include "Views/ContentView/Core/PagedGridGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

double PagedGridGeometry::columnWidth() const {
    // Usable width is floored at 1 and columns at 1, so the width is always positive.
    return std::max(1.0, pageWidth - 2 * horizontalMargin) / std::max(columns, 1);
}

double PagedGridGeometry::rowPitch() const {
    const double span = gridBottomY - gridTopY;
    return rows >= 2 ? span / (rows - 1) : span;
}

AppTileMetrics PagedGridGeometry::tileMetrics(double labelLineHeight) const {
    const double w = columnWidth(), h = rowPitch();
    // Example: width 160 and pitch 120 give min(88.8, 92.8), rounded to 89, inside the 82–132
    // bounds. tileWidth is max(min(161, 147.2), 132), rounded to 147.
    double icon = std::round(std::min(0.74 * std::max(1.0, h), 0.58 * w));
    icon = std::min(std::max(icon, 82.0), 132.0);
    AppTileMetrics metrics;
    metrics.iconSize = icon;
    metrics.tileWidth = std::round(std::max(std::min(icon + 72, 0.92 * w), 132.0));
    // Five points above and below the label line.
    metrics.tileHeight = std::round(icon + 5 + labelLineHeight + 5);
    return metrics;
}

double PagedGridGeometry::tileX(int index) const {
    const int column = std::max(index, 0) % std::max(columns, 1);
    return horizontalMargin + (column + 0.5) * columnWidth();
}

double PagedGridGeometry::tileY(int index) const {
    // A single row sits midway between the two lines.
    if (rows < 2) return (gridTopY + gridBottomY) / 2;
    const int row = std::max(index, 0) / std::max(columns, 1);
    return gridTopY + row * rowPitch();
}

Rect PagedGridGeometry::tileFrame(int index, const AppTileMetrics& metrics) const {
    return {tileX(index) - metrics.tileWidth / 2, tileY(index) - metrics.tileHeight / 2, metrics.tileWidth,
            metrics.tileHeight};
}

int PagedGridGeometry::slotFromGridPoint(Point point) const {
    const int c = std::max(columns, 1), r = std::max(rows, 1);
    // Columns are cells starting at the margin, so floor picks one. Rows round to the nearest
    // centre line, since gridTopY is the first row's centre, not its edge.
    const double column = std::floor((point.x - horizontalMargin) / columnWidth());
    const int col = static_cast<int>(std::clamp(column, 0.0, double(c - 1)));
    int row = 0;
    if (rows >= 2) {
        const double nearest = std::round((point.y - gridTopY) / std::max(1.0, rowPitch()));
        row = static_cast<int>(std::clamp(nearest, 0.0, double(r - 1)));
    }
    return row * c + col;
}

Rect pixelAlignedRect(const Rect& rect, double backingScale) {
    // Example at scale 2: x 10.3 becomes 10.5.
    const double s = std::max(1.0, backingScale);
    auto align = [s](double v) { return std::round(v * s) / s; };
    return {align(rect.minX()), align(rect.minY()), align(rect.width()), align(rect.height())};
}

Rect mirroredPageFrame(const Rect& frame, double pageHeight) {
    return {frame.minX(), pageHeight - frame.maxY(), frame.width(), frame.height()};
}

}  // namespace tilio
