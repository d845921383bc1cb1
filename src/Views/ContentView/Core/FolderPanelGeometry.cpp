/*
 * Lays out the open folder's panel from the launch panel size, the tile metrics and the child
 * count. The values chain: width gives columns, columns and child count give rows, rows give
 * content height, and the panel height is the content height capped by the space under the header.
 * Slot centres, the scroll indicator and the morph all build on that chain, and every accessor
 * recomputes it on each call instead of caching it. The paged grid's margin and header line are
 * repeated here so the folder can use the paged grid's tile metrics and slot positions.
 */
#include "Views/ContentView/Core/FolderPanelGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "Views/ContentView/Core/PagedGridGeometry.hpp"

namespace tilio {

namespace {

// Eases 0…1 with zero slope at both ends; callers clamp t to 0…1 first.
double smoothstep(double t) { return t * t * (3 - 2 * t); }

// For example, a 1440-wide panel gives 115.2; panels under 1100 wide get the 88 floor, and panels
// over 1875 wide get the 150 cap.
double pagedGridMargin(Size panel) { return std::clamp(0.08 * panel.width, 88.0, 150.0); }
double headerLine(Size panel) { return std::max(0.08 * panel.height, 100.0); }

}  // namespace

AppTileMetrics FolderPanelGeometry::tileMetrics(Size panel, double labelLineHeight) {
    // A 7 × 5 grid between the header line plus 120 and the panel height minus 128 (the page-dot
    // line at height − 30, less 98), the same band ForegroundLayerGeometry gives the grid.
    PagedGridGeometry grid{7, 5, panel.width, panel.height, pagedGridMargin(panel), headerLine(panel) + 120,
                           panel.height - 30 - 98};
    return grid.tileMetrics(labelLineHeight);
}

double FolderPanelGeometry::headerY() const { return headerLine(panel); }

double FolderPanelGeometry::width() const {
    return std::max(panel.width - std::max(0.06 * panel.width, 96.0), 520.0);
}

int FolderPanelGeometry::columns() const {
    // Each column needs the tile width plus 46, at least 178. For example, width 1344 with
    // 100-wide tiles gives floor(1344 / 178) = 7. The result is clamped to 3…7.
    return std::clamp(static_cast<int>(std::floor(width() / std::max(metrics.tileWidth + 46, 178.0))), 3, 7);
}

int FolderPanelGeometry::rows() const {
    // An empty folder counts as one child, so there is at least one row. For example, 8 children
    // in 3 columns give ceil(8 / 3) = 3 rows.
    return std::max(1, static_cast<int>(std::ceil(std::max(childCount, 1) / static_cast<double>(std::max(columns(), 1)))));
}

double FolderPanelGeometry::rowSpacingCap() const { return std::clamp(0.055 * panel.height, 34.0, 54.0); }

double FolderPanelGeometry::contentHeight() const {
    const int r = rows();
    // For example, 3 rows of 120-high tiles with a spacing cap of 50 give 360 + 42 + 70 + 2 × 50 =
    // 572.
    return r * metrics.tileHeight + gridTopInset + gridBottomInset + std::max(r - 1, 0) * rowSpacingCap();
}

double FolderPanelGeometry::availableHeight() const {
    return std::max(panel.height - (headerY() + 44) - 36, minimumHeight);
}

double FolderPanelGeometry::height() const {
    // The panel takes the content height when it fits and the available height when it does not
    // (the grid then scrolls); it is never below 220.
    return std::max(std::min(availableHeight(), contentHeight()), minimumHeight);
}

// Centred vertically, but never higher than 44 below the header line.
double FolderPanelGeometry::top() const { return std::max(headerY() + 44, (panel.height - height()) / 2); }

Point FolderPanelGeometry::center() const { return {panel.width / 2, top() + height() / 2}; }

Point FolderPanelGeometry::origin() const { return {(panel.width - width()) / 2, top()}; }

double FolderPanelGeometry::dragLayoutHeight() const { return std::max(height(), contentHeight()); }

double FolderPanelGeometry::rowSpacing(double layoutHeight) const {
    const int r = rows();
    if (r < 2) return 0;
    // Spreads the leftover height evenly over the gaps, never negative and never above the cap. A
    // single row has no gaps and gets 0.
    double s = (layoutHeight - gridTopInset - gridBottomInset - r * metrics.tileHeight) / (r - 1);
    return std::max(0.0, std::min(s, rowSpacingCap()));
}

double FolderPanelGeometry::sideInset() const { return std::clamp(0.045 * panel.width, 42.0, 84.0); }

double FolderPanelGeometry::columnWidth() const { return (width() - 2 * sideInset()) / std::max(columns(), 1); }

Point FolderPanelGeometry::slotCenter(int index, double layoutHeight) const {
    const int c = std::max(columns(), 1);
    // Row-major: with 3 columns, index 8 is column 2, row 2.
    const int column = index % c, row = index / c;
    return {sideInset() + (column + 0.5) * columnWidth(),
            gridTopInset + metrics.tileHeight / 2 + row * (metrics.tileHeight + rowSpacing(layoutHeight))};
}

Point FolderPanelGeometry::titleCenter() const { return {panel.width / 2, std::max(headerY(), top() - 66)}; }

Point FolderPanelGeometry::pagedGridSlotCenter(Size panel, int index) {
    const double mx = pagedGridMargin(panel);
    const double top = headerLine(panel) + 120, bottom = panel.height - 30 - 98;
    // Rows are a quarter of the band apart, so row 4 lands on the band's bottom; the tile metrics
    // play no part here.
    return {mx + (index % 7 + 0.5) * (panel.width - 2 * mx) / 7, top + (index / 7) * (bottom - top) * 0.25};
}

Point FolderPanelGeometry::iconCenter(Point tileCenter, const AppTileMetrics& metrics, double labelLineHeight) {
    return {tileCenter.x, tileCenter.y - (labelLineHeight + metrics.labelSpacing) / 2};
}

FolderMorph FolderMorph::at(double progress, const FolderPanelGeometry& geometry, std::optional<Point> source) {
    FolderMorph m;
    // p may overshoot 1. The easing uses c, clamped, so size and corner radius stay within their
    // ends, while each opacity clamps its own range of p.
    const double p = progress, c = std::clamp(p, 0.0, 1.0);
    m.eased = smoothstep(c);
    m.iconOpacity = 1 - smoothstep(std::clamp((p - 0.08) / 0.24, 0.0, 1.0));
    m.contentOpacity = smoothstep(std::clamp((p - 0.48) / 0.30, 0.0, 1.0));
    const double e = m.eased, W = geometry.width(), H = geometry.height();
    // The collapsed side is 82/102 of the icon size, the same as a folder icon's glass square when
    // it is not a drop target.
    const double q = 82 * geometry.metrics.iconSize / 102;
    m.collapsedSide = q;
    m.size = {q + (W - q) * e, q + (H - q) * e};
    m.cornerRadius = 0.3 * q + (40 - 0.3 * q) * e;
    // Scaled against the full open width, so content laid out at open size shrinks with the panel;
    // a zero width gives 0 rather than a division by zero.
    m.contentScale = W > 0 ? m.size.width / W : 0;
    const Point target = geometry.center();
    // Without a source, the panel grows in place from its own centre.
    const Point from = source.value_or(target);
    m.center = {from.x + (target.x - from.x) * e, from.y + (target.y - from.y) * e};
    m.shadowRadius = 10 + 8 * e;
    m.shadowOffsetY = 5 + 5 * e;
    return m;
}

Rect FolderPanelGeometry::scrollIndicatorFrame(double scrollOffset, double cornerRadius) const {
    const double inset = std::max(8.0, cornerRadius);
    const double track = std::max(0.0, height() - 2 * inset);
    // The bar is the track times the visible fraction, at least 28 and never longer than the
    // track. For example, height 400, content 800 and inset 40 give a 320 track and a 160 bar.
    const double bar = std::min(track, std::max(28.0, track * height() / contentHeight()));
    const double range = contentHeight() - height();
    // For example, offset 200 in a 400 range puts the bar's top at 40 + (320 − 160) × 0.5 = 120.
    const double fraction = range > 0 ? std::clamp(scrollOffset / range, 0.0, 1.0) : 0.0;
    return {width() - 10, inset + (track - bar) * fraction, 5, bar};
}

}  // namespace tilio
