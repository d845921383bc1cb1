#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Views/ContentView/Core/DockEdge.hpp"
#include "Views/ContentView/Core/DragEdgeDwell.hpp"
#include "Views/ContentView/Core/DropTargetSearch.hpp"
#include "Views/ContentView/Core/InsertionSlot.hpp"

using namespace tilio;

namespace {

std::vector<Uuid> ids(int count) {
    std::vector<Uuid> list;
    for (int i = 0; i < count; ++i) list.push_back(Uuid::random());
    return list;
}

// Default geometry: columns 181.44 wide from x 120.96, rows every 158.5 from y 220.
const TileDragGeometry g;
double cx(int slot) { return g.tileX(slot); }
double cy(int slot) { return g.tileY(slot); }

}  // namespace

TEST(InsertionSlot, CountsTilesLeftOfThePointerAndRowsAboveWithinTheRowChangeRules) {
    struct Row {
        const char* what;
        int pageSize;
        int dragged;  // display index of the dragged tile on the page, −1 when it comes from elsewhere
        Point press, p;
        std::optional<int> expected;
    } rows[] = {
        {"on a tile's centre counts it to the right", 10, 0, {cx(0), cy(0)}, {cx(3), cy(0)}, 2},
        {"a hair right of the centre counts it to the left", 10, 0, {cx(0), cy(0)}, {cx(3) + 0.01, cy(0)}, 3},
        {"left of everything", 10, 4, {cx(4), cy(4)}, {10, cy(0)}, 0},
        {"past the last of 20 items", 20, 0, {cx(0), cy(0)}, {1500, cy(14) + 20}, 19},
        {"a full page never goes past 34", 35, 0, {cx(0), cy(0)}, {1500, 970}, 34},
        {"a tile from another page onto a full page stops at 34", 35, -1, {cx(0), cy(0)}, {1500, 970}, 34},
        {"straight down, 21 points sideways: no row change", 20, 0, {cx(0), cy(0)}, {cx(0) + 21, cy(7)}, std::nullopt},
        {"22 points sideways changes rows", 20, 0, {cx(0), cy(0)}, {cx(0) + 22, cy(7)}, 7},
        {"row below, 13 points short of its centre line", 20, 0, {cx(0), cy(0)}, {cx(0) + 30, cy(7) - 13}, std::nullopt},
        {"row below, 12 points short of its centre line", 20, 0, {cx(0), cy(0)}, {cx(0) + 30, cy(7) - 12}, 7},
        {"row above, 13 points below its centre line", 20, 14, {cx(14), cy(14)}, {cx(0) + 30, cy(7) + 13}, std::nullopt},
        {"row above, beyond its centre line", 20, 14, {cx(14), cy(14)}, {cx(0) - 30, cy(7) - 30}, 7},
        {"rows above count whole", 20, 14, {cx(14), cy(14)}, {cx(2) + 30, cy(7) - 1}, 7 + 3},
    };
    for (const auto& row : rows) {
        auto order = ids(row.pageSize);
        Uuid dragged = row.dragged >= 0 ? order[row.dragged] : Uuid::random();
        if (row.dragged < 0) order.push_back(dragged), order.erase(order.begin() + 34, order.end() - 1);
        const InsertionSlot::RowAnchor anchor{std::max(row.dragged, 0), row.press};
        EXPECT_EQ(InsertionSlot::slot(g, row.p, anchor, order, dragged), row.expected) << row.what;
    }
    // Without a press point no row can change.
    auto order = ids(20);
    EXPECT_EQ(InsertionSlot::slot(g, {cx(0) + 40, cy(7)}, InsertionSlot::RowAnchor{0, std::nullopt}, order, order[0]),
              std::nullopt);

    // Without an anchor (a page other than the press's) the slot follows the pointer into any row at once.
    struct Free {
        const char* what;
        int pageSize;
        Point p;
        int expected;
    } free[] = {
        {"upper half of the third row, on the second column's centre", 20, {cx(15), cy(15) - 40}, 15},
        {"upper half of the third row, past the last of 13", 13, {cx(3), cy(17) - 40}, 13},
        {"an empty page", 0, {cx(3), cy(17) - 40}, 0},
        {"the right edge of the first row", 20, {1490, cy(0)}, 7},
    };
    const Uuid stranger = Uuid::random();
    for (const auto& row : free)
        EXPECT_EQ(InsertionSlot::slot(g, row.p, std::nullopt, ids(row.pageSize), stranger), row.expected) << row.what;
}

TEST(InsertionSlot, TheLiveOrderAndWhatEachPageShows) {
    auto page = ids(35);
    const Uuid stranger = Uuid::random();
    // A tile from another page at slot 40 of a full page: cut to 35, it at 34, the page's last out of view.
    auto override = InsertionSlot::pageOrderOverride(page, stranger, 40, 35);
    ASSERT_EQ(override.size(), 35u);
    EXPECT_EQ(override[34], stranger);
    EXPECT_EQ(override[33], page[33]);
    auto shown = InsertionSlot::displayOrder(2, page, stranger, 2, &override);
    EXPECT_EQ(shown, override);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), page[34]), 0) << "the cut tile is not shown at all";
    // Moving within the page keeps every item once.
    auto moved = InsertionSlot::pageOrderOverride(page, page[0], 5, 35);
    EXPECT_EQ(moved[5], page[0]);
    EXPECT_EQ(moved.size(), 35u);
    // Another page shows its items without the dragged one; an override naming strangers is ignored.
    auto other = ids(3);
    EXPECT_EQ(InsertionSlot::displayOrder(1, {other[0], stranger, other[1]}, stranger, 2, &override),
              (std::vector<Uuid>{other[0], other[1]}));
    EXPECT_EQ(InsertionSlot::displayOrder(2, other, stranger, 2, &override), other);
    EXPECT_EQ(InsertionSlot::displayOrder(0, other, std::nullopt, 0, nullptr), other);
}

TEST(DropTargetSearch, FindsTheNearestSquareAndRecordsHowThePointerEntered) {
    auto order = ids(10);
    const Uuid dragged = order[0];
    // Square of slot 3: 54 points each way of its centre, the far edges outside.
    struct Row {
        Point p;
        std::optional<int> target;
    } rows[] = {
        {{cx(3), cy(3)}, 3},
        {{cx(3) - 54, cy(3)}, 3},
        {{cx(3) + 54, cy(3)}, std::nullopt},
        {{cx(3), cy(3) + 53.9}, 3},
        {{cx(0), cy(0)}, std::nullopt},  // the dragged tile's own slot
    };
    for (const auto& row : rows) {
        auto hit = DropTargetSearch::find(g, row.p, order, dragged, false);
        EXPECT_EQ(hit ? std::optional<Uuid>(hit->id) : std::nullopt,
                  row.target ? std::optional<Uuid>(order[*row.target]) : std::nullopt)
            << row.p.x << "," << row.p.y;
    }
    EXPECT_FALSE(DropTargetSearch::find(g, {cx(3), cy(3)}, order, dragged, true)) << "a dragged folder has no target";

    // Overlapping squares on a narrow page: the nearer centre, then the earlier tile.
    TileDragGeometry narrow = g;
    narrow.pageWidth = 600;
    narrow.horizontalMargin = 20;  // columns 80 wide
    const double mid = (narrow.tileX(1) + narrow.tileX(2)) / 2;
    EXPECT_EQ(DropTargetSearch::find(narrow, {mid, narrow.tileY(1)}, order, dragged, false)->id, order[1]);
    EXPECT_EQ(DropTargetSearch::find(narrow, {mid + 1, narrow.tileY(1)}, order, dragged, false)->id, order[2]);

    using D = DropTargetEntryDirection;
    const Rect square = g.dropSquare(3);
    struct Entry {
        Point previous, p;
        D direction;
    } entries[] = {
        {{square.minX() - 5, cy(3)}, {square.minX() + 1, cy(3)}, D::fromLeft},
        {{square.maxX() + 5, cy(3)}, {square.maxX() - 1, cy(3)}, D::fromRight},
        {{cx(3), square.minY() - 5}, {cx(3), square.minY() + 1}, D::nonHorizontal},
        {{cx(3), cy(3)}, {cx(3) + 1, cy(3)}, D::nonHorizontal},  // already inside
    };
    for (const auto& e : entries) EXPECT_EQ(DropTargetSearch::entryDirection(square, e.previous, e.p), e.direction);

    struct Leave {
        std::optional<D> direction;
        double x;
        bool reorders;
    } leaves[] = {
        {D::fromLeft, square.maxX(), true},    {D::fromLeft, square.maxX() - 1, false},
        {D::fromLeft, square.minX(), false},   {D::fromRight, square.minX(), true},
        {D::fromRight, square.maxX(), false},  {D::nonHorizontal, square.minX(), true},
        {D::nonHorizontal, square.maxX(), true}, {D::nonHorizontal, cx(3), false},
        {std::nullopt, square.maxX() + 50, false},
    };
    for (const auto& l : leaves)
        EXPECT_EQ(DropTargetSearch::passThroughAllowsReorder(l.direction, square, {l.x, cy(3) + 80}), l.reorders)
            << l.x;
}

TEST(DragEdgeDwell, TurnsAfterTheDwellsWithACooldownAndAtMostOneBoundaryPagePerEnd) {
    // (time, x of the tile's centre on a 1512-wide page) → due turn, recorded when due.
    // Times on a 1/64 s grid, so the differences are exact.
    struct Step {
        double t, x;
        std::optional<int> due;
    } steps[] = {
        {0.0, 700, std::nullopt},
        {0.25, 1462, std::nullopt},     // 50 from the right edge: enters
        {0.625, 1462, std::nullopt},    // 0.375 s
        {0.65625, 1462, 1},             // 0.406 s
        {1.640625, 1462, std::nullopt}, // 0.984 s after the turn
        {1.65625, 1462, 1},             // 1.0 s after it
        {1.6875, 40, std::nullopt},     // straight into the left strip: a new first dwell
        {2.0625, 40, std::nullopt},
        {2.09375, 40, -1},
        {2.125, 1456, std::nullopt},    // exactly 56 from the edge is outside
        {2.25, 1457, std::nullopt},
        {2.65625, 1457, 1},
    };
    DragEdgeDwell dwell;
    for (const auto& s : steps) {
        auto due = dwell.update(s.x, 1512, s.t);
        EXPECT_EQ(due, s.due) << s.t;
        if (due) dwell.recordTurn(s.t);
    }
    // A due turn that could not happen (a refused boundary page) stays due.
    DragEdgeDwell refused;
    refused.update(1500, 1512, 0);
    EXPECT_EQ(refused.update(1500, 1512, 0.5), 1);
    EXPECT_EQ(refused.update(1500, 1512, 0.55), 1);

    EXPECT_EQ(DragEdgeDwell::boundaryPageIndex(-1, 3, true), 0);
    EXPECT_EQ(DragEdgeDwell::boundaryPageIndex(1, 3, true), 3);
    EXPECT_EQ(DragEdgeDwell::boundaryPageIndex(1, 4, false), std::nullopt) << "never a second empty page";
    EXPECT_EQ(DragEdgeDwell::boundaryPageIndex(-1, 0, true), std::nullopt);
}

TEST(DockEdgeRules, SideFromOrientationOrInsetsAndTheTwentyFourPointStrip) {
    EXPECT_EQ(DockEdgeRules::fromOrientation("left"), DockEdge::left);
    EXPECT_EQ(DockEdgeRules::fromOrientation("bottom"), DockEdge::bottom);
    EXPECT_EQ(DockEdgeRules::fromOrientation("top"), std::nullopt);

    const Rect screen{0, 0, 1920, 1080};
    struct Row {
        Rect available;
        std::optional<DockEdge> side;
    } rows[] = {
        {{0, 0, 1920, 1080}, std::nullopt},
        {{0.5, 0, 1919.5, 1079.5}, std::nullopt},  // every inset under a point: hidden
        {{64, 0, 1856, 1080}, DockEdge::left},
        {{0, 0, 1856, 1080}, DockEdge::right},
        {{0, 27, 1920, 973}, DockEdge::bottom},     // a top bar and a bottom dock
        {{40, 0, 1840, 1080}, DockEdge::left},      // a tie goes left
        {{0, 0, 1880, 1040}, DockEdge::right},      // right 40 against bottom 40: right
    };
    for (const auto& row : rows) EXPECT_EQ(DockEdgeRules::fromInsets(screen, row.available), row.side);

    EXPECT_TRUE(DockEdgeRules::isInZone({24, 500}, screen, DockEdge::left));
    EXPECT_FALSE(DockEdgeRules::isInZone({25, 500}, screen, DockEdge::left));
    EXPECT_TRUE(DockEdgeRules::isInZone({1896, 500}, screen, DockEdge::right));
    EXPECT_FALSE(DockEdgeRules::isInZone({1895, 500}, screen, DockEdge::right));
    EXPECT_TRUE(DockEdgeRules::isInZone({900, 1056}, screen, DockEdge::bottom));
    EXPECT_FALSE(DockEdgeRules::isInZone({900, 1055}, screen, DockEdge::bottom));
    EXPECT_FALSE(DockEdgeRules::isInZone({0, 0}, screen, std::nullopt));
}

TEST(DockEdgeRules, TheDesktopGivesTheSideOnlyWhileADockStaysVisibleOverThePanel) {
    const Rect screen{0, 0, 1920, 1080};
    const Rect full = screen, bottomDock{0, 0, 1920, 1032}, leftDock{64, 0, 1856, 1080}, topBar{0, 27, 1920, 1053};
    struct Row {
        bool shown, covered;
        std::optional<Rect> strutArea;
        Rect available;
        std::optional<DockEdge> side;
        const char* why;
    } rows[] = {
        {true, false, leftDock, bottomDock, DockEdge::left, "the struts come first"},
        {true, false, std::nullopt, bottomDock, DockEdge::bottom, "no strut: the available area"},
        {true, false, topBar, leftDock, DockEdge::left, "a strut at the top only: the available area"},
        {true, false, std::nullopt, full, std::nullopt, "a dock that leaves the whole screen has no side"},
        {false, false, std::nullopt, bottomDock, std::nullopt, "no dock window: the area is someone else's"},
        {false, false, leftDock, leftDock, std::nullopt, "no dock window"},
        {true, true, leftDock, bottomDock, std::nullopt, "the panel covers the docks"},
        {true, true, std::nullopt, bottomDock, std::nullopt, "the panel covers the docks"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DockEdgeRules::fromDesktop(screen, {row.shown, row.covered, row.strutArea, row.available}), row.side)
            << row.why;
}
