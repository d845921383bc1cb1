#include <gtest/gtest.h>

#include "Views/ContentView/Core/PagedGridGeometry.hpp"

using namespace tilio;

namespace {

// The panel's geometry for a w × h page with the 16-point label line.
PagedGridGeometry panelGeometry(double w, double h) {
    return {7, 5, w, h, std::max(88.0, std::min(0.08 * w, 150.0)), std::max(0.08 * h, 100.0) + 120, h - 30 - 98};
}

}  // namespace

TEST(PagedGridGeometry, TileMetricsFollowTheColumnAndRowOfThePage) {
    struct Case {
        const char* name;
        PagedGridGeometry geometry;
        double columnWidth, rowPitch;
        AppTileMetrics metrics;
    };
    const Case cases[] = {
        // 0.58 × 181.44 = 105.24 beats 0.74 × 158.5; 0.92 × 181.44 = 166.92 beats 105 + 72.
        {"1512 x 982", {7, 5, 1512, 982, 120.96, 220, 854}, 181.44, 158.5, {167, 131, 105, 5, 13}},
        // The icon and the tile stop at their floors; the tile is wider than its column.
        {"800 x 600", panelGeometry(800, 600), 624.0 / 7, 63, {132, 108, 82, 5, 13}},
        // The icon stops at 132 and the tile at 132 + 72.
        {"tall page", {7, 5, 3000, 4000, 150, 220, 3800}, 2700.0 / 7, 895, {204, 158, 132, 5, 13}},
        {"one row", {7, 1, 1512, 982, 120.96, 220, 854}, 181.44, 634, {167, 131, 105, 5, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.geometry.columnWidth(), c.columnWidth, 1e-9);
        EXPECT_NEAR(c.geometry.rowPitch(), c.rowPitch, 1e-9);
        EXPECT_EQ(c.geometry.tileMetrics(16), c.metrics);
    }
}

TEST(PagedGridGeometry, TilePositionsRunRowByRowAndOneRowSitsHalfway) {
    const PagedGridGeometry g{7, 5, 1512, 982, 120.96, 220, 854};
    const AppTileMetrics m = g.tileMetrics(16);
    EXPECT_NEAR(g.tileX(0), 120.96 + 90.72, 1e-9);
    EXPECT_NEAR(g.tileX(8), 120.96 + 1.5 * 181.44, 1e-9);
    EXPECT_EQ(g.tileY(8), 220 + 158.5);
    EXPECT_EQ(g.tileY(35), 220 + 5 * 158.5) << "positions beyond the last row continue at the same pitch";
    const Rect frame = g.tileFrame(7, m);
    EXPECT_NEAR(frame.minX(), 211.68 - 83.5, 1e-9);
    EXPECT_EQ(frame.minY(), 378.5 - 65.5);
    EXPECT_EQ(frame.size, (Size{167, 131}));

    const PagedGridGeometry oneRow{7, 1, 1512, 982, 120.96, 220, 854};
    for (int k : {0, 6, 13}) EXPECT_EQ(oneRow.tileY(k), 537);
}

TEST(PagedGridGeometry, SlotFromPointTakesColumnBandsAndTheNearestRowAndClamps) {
    const PagedGridGeometry g{7, 5, 1512, 982, 120.96, 220, 854};
    struct Case {
        Point point;
        int slot;
    } cases[] = {
        {{0, 0}, 0},                  // left margin and above the first row
        {{120.96 + 181.43, 220}, 0},  // last point of column 0
        {{120.96 + 181.44, 220}, 1},  // first point of column 1
        {{1511, 220}, 6},             // right margin: last column
        {{320, 220 + 79.2}, 1},       // just above halfway to row 1
        {{320, 220 + 79.25}, 8},      // halfway rounds away from zero
        {{320, 5000}, 29},            // far below: last row
        {{-500, -500}, 0},
        {{5000, 5000}, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(g.slotFromGridPoint(c.point), c.slot);
    }
    const PagedGridGeometry oneRow{7, 1, 1512, 982, 120.96, 220, 854};
    EXPECT_EQ(oneRow.slotFromGridPoint({320, 900}), 1) << "every point maps to row 0 with one row";
}

TEST(PagedGridGeometry, PixelAlignmentRoundsEachValueToTheDevicePixel) {
    const Rect r{10.3, 10.3, 20.2, 20.2};
    EXPECT_EQ(pixelAlignedRect(r, 2), (Rect{10.5, 10.5, 20, 20}));
    EXPECT_EQ(pixelAlignedRect(r, 1), (Rect{10, 10, 20, 20}));
    EXPECT_EQ(pixelAlignedRect(r, 0.5), (Rect{10, 10, 20, 20})) << "a scale below 1 counts as 1";
    EXPECT_EQ(pixelAlignedRect({0.25, 0.75, 1.25, 1.25}, 2), (Rect{0.5, 1, 1.5, 1.5})) << "halves away from zero";
}

TEST(PagedGridGeometry, PageFramesMirrorIntoFlippedPageLayers) {
    EXPECT_EQ(mirroredPageFrame({40, 154.5, 167, 131}, 982), (Rect{40, 696.5, 167, 131}));
}
