#pragma once

#include <optional>

#include "Platform/Geometry.hpp"
#include "Views/ContentView/Core/AppTileMetrics.hpp"

namespace tilio {

// Where the open folder's panel sits and how its grid is laid out, for the
// launch panel's size, its tile metrics and the folder's child count. Origin
// at the launch panel's top left, points. Grid ("content") coordinates have
// their origin at the grid's top left; the grid scrolls inside the panel
// when its content is taller than the panel.
struct FolderPanelGeometry {
    static constexpr double gridTopInset = 42;
    static constexpr double gridBottomInset = 70;
    static constexpr double minimumHeight = 220;

    Size panel;
    AppTileMetrics metrics;
    int childCount = 0;

    double headerY() const;          // y0
    double width() const;            // W
    int columns() const;             // C, 3…7
    int rows() const;                // R
    double rowSpacingCap() const;    // S
    double contentHeight() const;    // Hc
    double availableHeight() const;  // Ha
    double height() const;           // H
    double top() const;              // y1
    Point center() const;
    Point origin() const;            // top left of the open panel
    bool scrolls() const { return contentHeight() > height() + 0.5; }
    // The grid is laid out this tall; drags measure against the taller of panel and content.
    double gridLayoutHeight() const { return scrolls() ? contentHeight() : height(); }
    double dragLayoutHeight() const;
    double rowSpacing(double layoutHeight) const;
    double sideInset() const;
    double columnWidth() const;
    // Centre of the tile at display position `index`, in content coordinates.
    Point slotCenter(int index, double layoutHeight) const;
    Point titleCenter() const;
    // The scroll indicator of a scrolling grid at that offset, in the panel's own coordinates
    // (unscaled): 5 points wide, 5 in from the right edge, its track clear of corners of that radius.
    Rect scrollIndicatorFrame(double scrollOffset, double cornerRadius) const;
    double titleWidth() const { return width() - 80; }

    // The paged grid's tile metrics for a panel size; `labelLineHeight` is the
    // label font's line height rounded up to a whole point.
    static AppTileMetrics tileMetrics(Size panel, double labelLineHeight);
    // Centre of the paged grid's tile at position `index` of a page (7 × 5).
    static Point pagedGridSlotCenter(Size panel, int index);
    // The icon's centre of a tile centred at `tileCenter`: above the label.
    static Point iconCenter(Point tileCenter, const AppTileMetrics& metrics, double labelLineHeight);
};

// The panel between the folder's icon (progress 0) and the open panel (1).
// Progress may overshoot 1 during the spring; the size and corner radius never do.
struct FolderMorph {
    double eased = 0;          // e
    double iconOpacity = 1;    // 1 − t1: the folder icon fades between 0.08 and 0.32
    double contentOpacity = 0; // t2: title and tiles fade in between 0.48 and 0.78
    double collapsedSide = 0;  // q
    Size size;
    double cornerRadius = 0;
    double contentScale = 0;
    Point center;
    double shadowRadius = 10;
    double shadowOffsetY = 5;
    static constexpr double shadowOpacity = 0.26;

    // `source`: the folder icon's centre, or nothing when the folder is not on the page shown.
    static FolderMorph at(double progress, const FolderPanelGeometry& geometry, std::optional<Point> source);
};

}  // namespace tilio
