/*
 * Checks FolderPanelGeometry and FolderMorph against tables of hand-computed values. The tables
 * cover panel size, column and row counts, row spacing, content height, vertical placement,
 * scrolling and the scroll indicator for the open folder panel. They also cover tile metrics and
 * slot centres for the paged grid the folder opens from, and the size, corner radius, opacities
 * and centre along the morph from icon to panel. The metrics() helper varies only the tile width,
 * tile height and icon size, and keeps the last two metric values fixed.
 */
#include <gtest/gtest.h>

#include "Platform/ContinuousRoundedRect.hpp"
#include "Views/ContentView/Core/FolderPanelGeometry.hpp"

using namespace tilio;

namespace {

// The trailing 5 and 13 are passed unchanged in every test here.
AppTileMetrics metrics(double tileWidth, double tileHeight = 140, double iconSize = 102) {
    return {tileWidth, tileHeight, iconSize, 5, 13};
}

}  // namespace

TEST(FolderPanelGeometry, SizeColumnsRowsAndPlacement) {
    struct {
        Size panel;
        double tileWidth, tileHeight;
        int children;
        double W;
        int C, R;
        double S, Hc, H, y1;
        bool scrolls;
    } const cases[] = {
        // 1440 × 900: y0 = 100, Ha = 720, S = 49.5.
        {{1440, 900}, 140, 140, 12, 1344, 7, 2, 49.5, 441.5, 441.5, 229.25, false},
        {{1440, 900}, 140, 140, 1, 1344, 7, 1, 49.5, 252, 252, 324, false},
        {{1440, 900}, 140, 140, 0, 1344, 7, 1, 49.5, 252, 252, 324, false},
        {{1440, 900}, 140, 140, 40, 1344, 7, 6, 49.5, 1199.5, 720, 144, true},
        // Narrow: W is held at 520, wider than the panel, and C at 3.
        {{500, 700}, 132, 130, 5, 520, 3, 2, 38.5, 410.5, 410.5, 144.75, false},
        // Tall 2560 × 1600: y0 = 128, S capped at 54.
        {{2560, 1600}, 200, 180, 16, 2406.4, 7, 3, 54, 760, 760, 420, false},
    };
    for (const auto& c : cases) {
        FolderPanelGeometry g{c.panel, metrics(c.tileWidth, c.tileHeight), c.children};
        SCOPED_TRACE(testing::Message() << c.panel.width << "x" << c.panel.height << " n=" << c.children);
        EXPECT_DOUBLE_EQ(g.width(), c.W);
        EXPECT_EQ(g.columns(), c.C);
        EXPECT_EQ(g.rows(), c.R);
        EXPECT_DOUBLE_EQ(g.rowSpacingCap(), c.S);
        EXPECT_DOUBLE_EQ(g.contentHeight(), c.Hc);
        EXPECT_DOUBLE_EQ(g.height(), c.H);
        EXPECT_DOUBLE_EQ(g.top(), c.y1);
        EXPECT_EQ(g.scrolls(), c.scrolls);
        EXPECT_DOUBLE_EQ(g.origin().x, (c.panel.width - c.W) / 2);
    }
}

// The scroll bar of a folder of 40 (W 1344, H 720, Hc 1199.5) is never cut by the 40-point corners.
TEST(FolderPanelGeometry, TheScrollIndicatorStaysInsideTheRoundedCorners) {
    // The scroll range checked here is Hc − H = 1199.5 − 720 = 479.5 points.
    FolderPanelGeometry g{{1440, 900}, metrics(140), 40};
    ASSERT_TRUE(g.scrolls());
    const ContinuousRoundedRect panel({0, 0, g.width(), g.height()}, 40);
    const double range = g.contentHeight() - g.height();
    double lastY = -1;
    for (double offset : {0.0, range / 2, range}) {
        const Rect bar = g.scrollIndicatorFrame(offset, 40);
        SCOPED_TRACE(offset);
        EXPECT_DOUBLE_EQ(bar.width(), 5);
        // The bar is 5 wide and ends 5 points in from the panel's right edge.
        EXPECT_DOUBLE_EQ(bar.maxX(), g.width() - 5);
        EXPECT_GE(bar.height(), 28);
        // Both right-hand corners of the bar must lie inside the continuous rounded rectangle with
        // a radius of 40, at the top, middle and end of the scroll.
        for (Point corner : {Point{bar.maxX(), bar.minY()}, Point{bar.maxX(), bar.maxY()}})
            EXPECT_TRUE(panel.contains(corner)) << corner.x << "," << corner.y;
        EXPECT_GT(bar.minY(), lastY) << "the bar moves down as the content scrolls";
        lastY = bar.minY();
    }
    // Fully scrolled, the bar reaches H − 40, the bottom of its track.
    EXPECT_DOUBLE_EQ(g.scrollIndicatorFrame(range, 40).maxY(), g.height() - 40) << "the whole track is used";
}

TEST(FolderPanelGeometry, RowSpacingAndSlotCentres) {
    FolderPanelGeometry g{{1440, 900}, metrics(140), 12};  // C 7, R 2, p 64.8, cw 173.486
    EXPECT_DOUBLE_EQ(g.sideInset(), 64.8);
    EXPECT_DOUBLE_EQ(g.rowSpacing(g.gridLayoutHeight()), 49.5);
    // The row spacing is the given height minus 112 and minus two tile heights of 140 each,
    // divided by the single gap between the two rows.
    EXPECT_DOUBLE_EQ(g.rowSpacing(400), 8);      // (400 − 112 − 280) / 1
    EXPECT_DOUBLE_EQ(g.rowSpacing(300), 0);      // negative → 0
    EXPECT_DOUBLE_EQ(g.rowSpacing(9000), 49.5);  // at most S
    // (1344 − 129.6) / 7 ≈ 173.486, the column width between the side insets.
    const double cw = (1344 - 2 * 64.8) / 7;
    struct {
        int index;
        double x, y;
    } const slots[] = {{0, 64.8 + 0.5 * cw, 112}, {6, 64.8 + 6.5 * cw, 112}, {7, 64.8 + 0.5 * cw, 112 + 189.5},
                       {11, 64.8 + 4.5 * cw, 301.5}};
    for (const auto& s : slots) {
        auto p = g.slotCenter(s.index, g.gridLayoutHeight());
        EXPECT_NEAR(p.x, s.x, 1e-9) << s.index;
        EXPECT_NEAR(p.y, s.y, 1e-9) << s.index;
    }
    FolderPanelGeometry single{{1440, 900}, metrics(140), 1};
    // With one row there is no gap, so the spacing is 0.
    EXPECT_EQ(single.rowSpacing(single.gridLayoutHeight()), 0);
    // The paged grid's slot centres: margin 115.2, top 220, bottom 772.
    auto first = FolderPanelGeometry::pagedGridSlotCenter({1440, 900}, 0);
    auto last = FolderPanelGeometry::pagedGridSlotCenter({1440, 900}, 34);
    // 1440 − 2 × 115.2 = 1209.6 split into 7 columns of 172.8; the first centre is half a column
    // in from the margin.
    EXPECT_NEAR(first.x, 115.2 + 0.5 * (1440 - 230.4) / 7, 1e-9);
    EXPECT_DOUBLE_EQ(first.y, 220);
    // Slot 34 is the last of 35, in the bottom row.
    EXPECT_DOUBLE_EQ(last.y, 772);
}

TEST(FolderMorph, ValuesAlongTheMorph) {
    FolderPanelGeometry g{{1440, 900}, metrics(140, 140, 102), 12};  // W 1344, H 441.5, centre (720, 450)
    const Point source{300, 260};
    struct {
        double p;
        // The eased column matches 3p² − 2p³. Width, height, radius and centre x move linearly
        // with it: at 0.2, 300 + (720 − 300) × 0.104 = 343.68 and 82 + (1344 − 82) × 0.104 =
        // 213.248.
        double eased, iconOpacity, contentOpacity, width, height, radius, centerX;
    } const cases[] = {
        {0, 0, 1, 0, 82, 82, 24.6, 300},
        {0.08, 0.018176, 1, 0, 104.938, 88.534, 24.8799, 307.6339},
        {0.2, 0.104, 0.5, 0, 213.248, 119.388, 26.2016, 343.68},
        {0.32, 0.241664, 0, 0, 386.980, 168.878, 28.3216, 401.4989},
        {0.48, 0.470016, 0, 0, 675.160, 250.971, 31.8382, 497.4067},
        {0.63, 0.690606, 0, 0.5, 953.545, 330.273, 35.2353, 590.0545},
        {0.78, 0.876096, 0, 1, 1187.633, 396.957, 38.0919, 667.9603},
        {1, 1, 0, 1, 1344, 441.5, 40, 720},
        {1.04, 1, 0, 1, 1344, 441.5, 40, 720},  // overshoot never grows past the open panel
    };
    for (const auto& c : cases) {
        auto m = FolderMorph::at(c.p, g, source);
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(m.eased, c.eased, 1e-4);
        EXPECT_NEAR(m.iconOpacity, c.iconOpacity, 1e-9);
        EXPECT_NEAR(m.contentOpacity, c.contentOpacity, 1e-9);
        EXPECT_NEAR(m.size.width, c.width, 0.5);
        EXPECT_NEAR(m.size.height, c.height, 0.5);
        EXPECT_NEAR(m.cornerRadius, c.radius, 0.01);
        EXPECT_NEAR(m.center.x, c.centerX, 0.01);
        // The content scale always tracks the current width as a fraction of the open width, 1344.
        EXPECT_NEAR(m.contentScale, m.size.width / 1344, 1e-12);
    }
    // With no source tile, only the size changes and the centre stays on the panel's centre.
    EXPECT_EQ(FolderMorph::at(0.3, g, std::nullopt).center, g.center());  // not on the page: grows from the centre
    EXPECT_EQ(FolderMorph::at(1, g, source).shadowRadius, 18);
    EXPECT_EQ(FolderMorph::at(0, g, source).shadowOffsetY, 5);
    // The icon sits above the tile's label.
    EXPECT_EQ(FolderPanelGeometry::iconCenter({300, 300}, g.metrics, 16), (Point{300, 289.5}));
}

TEST(FolderPanelGeometry, TileMetricsFollowThePagedGridFormula) {
    // 1440 × 900: column 172.8, pitch 138 → icon min(102.12, 100.22) = 100.
    auto m = FolderPanelGeometry::tileMetrics({1440, 900}, 16);
    EXPECT_EQ(m.iconSize, 100);
    EXPECT_EQ(m.tileWidth, 159);
    EXPECT_EQ(m.tileHeight, 126);
    auto small = FolderPanelGeometry::tileMetrics({800, 600}, 16);
    // An 800 × 600 screen gives a smaller icon of 82 and a tile width of 132.
    EXPECT_EQ(small.iconSize, 82);
    EXPECT_EQ(small.tileWidth, 132);
}
