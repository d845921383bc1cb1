#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Views/ContentView/Core/FolderGridDrag.hpp"

using namespace tilio;

namespace {

constexpr double cw = (1344 - 2 * 64.8) / 7;

// A folder of 12 on a 1440 × 900 panel, tile 140 × 140: 7 columns, 2 rows,
// side inset 64.8, column width 173.49, first row centre y 112, row pitch 189.5;
// the open panel's origin is (48, 229.25).
//   row 0: 0 1 2 3 4 5 6
//   row 1: 7 8 9 10 11
struct Harness {
    ManualScheduler scheduler;
    std::vector<Uuid> ids;
    std::vector<std::string> log;
    std::vector<int> pageCounts{10, 35};
    int page = 0;
    std::optional<RootDragStartRequest> handOff;
    FolderGridDrag drag;

    explicit Harness(int children = 12)
        : drag(scheduler, {[this](const Uuid& id) { log.push_back("open " + name(id)); },
                           [this](const Uuid& id, int slot) { log.push_back("reorder " + name(id) + " " + std::to_string(slot)); },
                           [this](const Uuid& id, int p, int slot) {
                               log.push_back("move " + name(id) + " " + std::to_string(p) + " " + std::to_string(slot));
                           },
                           [this] { return pageCounts; }, [this](const Uuid&) { return std::optional<int>(page); },
                           [this] { return page; }, [this](int p) { page = p; },
                           [this](const RootDragStartRequest& h) { handOff = h; },
                           [this](bool reset, bool focus) {
                               log.push_back(std::string("close ") + (reset ? "reset" : "keep"));
                           },
                           {}}) {
        for (int i = 0; i < children; ++i) ids.push_back(Uuid::random());
        setScroll(0);
    }
    void setScroll(double offset) {
        drag.setContext(ids, FolderPanelGeometry{{1440, 900}, {140, 140, 102, 5, 13}, int(ids.size())}, offset);
    }
    std::string name(const Uuid& id) const {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return std::to_string(i);
        return "?";
    }
    Point slot(int i) const { return {64.8 + (i % 7 + 0.5) * cw, 112 + (i / 7) * 189.5}; }
    // Presses child i at its slot centre and moves through the points.
    void dragThrough(int i, std::vector<Point> points) {
        Point start = slot(i);
        drag.pressChanged(ids[i], start, start);
        for (auto p : points) drag.pressChanged(ids[i], p, start);
    }
    std::string order() const {
        std::string s;
        for (const auto& id : drag.displayOrder()) s += name(id) + " ";
        return s;
    }
};

}  // namespace

TEST(FolderGridDrag, ATapOpensAndLongerMovesLiftTheTile) {
    struct {
        double dx;
        bool lifts;
        std::vector<std::string> log;
    } const cases[] = {{5, false, {"open 2"}}, {6, false, {"open 2"}}, {7, true, {}}};
    for (const auto& c : cases) {
        Harness h;
        Point start = h.slot(2), moved{start.x + c.dx, start.y};
        h.drag.pressChanged(h.ids[2], moved, start);
        EXPECT_EQ(h.drag.draggingItem().has_value(), c.lifts) << c.dx;
        if (c.lifts) {
            h.drag.reset();  // no release: just the lift
            EXPECT_TRUE(h.log.empty());
            continue;
        }
        h.drag.released(h.ids[2], moved, start);
        EXPECT_EQ(h.log, c.log) << c.dx;
    }
}

TEST(FolderGridDrag, ReordersWithinARowAtEachNeighboursCentreAndAcrossRowsOnlyAfterASidewaysMove) {
    struct {
        const char* what;
        int child;
        std::vector<Point> path;
        const char* order;
    } const cases[] = {
        {"just short of the next centre", 2, {{64.8 + 3.5 * cw - 1, 112}}, "0 1 2 3 4 5 6 7 8 9 10 11 "},
        {"past the next centre", 2, {{64.8 + 3.5 * cw + 1, 112}}, "0 1 3 2 4 5 6 7 8 9 10 11 "},
        {"past two centres", 2, {{64.8 + 4.5 * cw + 1, 112}}, "0 1 3 4 2 5 6 7 8 9 10 11 "},
        {"to the row's start", 4, {{40, 112}}, "4 0 1 2 3 5 6 7 8 9 10 11 "},
        {"straight down one row", 2, {{64.8 + 2.5 * cw, 301.5}}, "0 1 2 3 4 5 6 7 8 9 10 11 "},
        {"down after 22 pt sideways, at the row line", 2, {{64.8 + 2.5 * cw + 22, 301.5}},
         "0 1 3 4 5 6 7 8 9 2 10 11 "},
        {"down 21 pt sideways", 2, {{64.8 + 2.5 * cw + 21, 301.5}}, "0 1 2 3 4 5 6 7 8 9 10 11 "},
        {"down, sideways, 13 pt short of the row line", 2, {{64.8 + 2.5 * cw + 30, 301.5 - 60}},
         "0 1 2 3 4 5 6 7 8 9 10 11 "},
        {"up from the second row past the line", 9, {{64.8 + 1.5 * cw - 30, 100}}, "0 9 1 2 3 4 5 6 7 8 10 11 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.dragThrough(c.child, c.path);
        EXPECT_EQ(h.order(), c.order);
    }
}

TEST(FolderGridDrag, ADropInsideSettlesThenStoresTheShownOrder) {
    Harness h;
    h.dragThrough(2, {{64.8 + 3.5 * cw + 20, 120}});
    h.drag.released(h.ids[2], {64.8 + 3.5 * cw + 20, 120}, h.slot(2));
    EXPECT_TRUE(h.drag.isCompleting());
    h.drag.pressChanged(h.ids[5], h.slot(5), h.slot(5));  // ignored while settling
    EXPECT_FALSE(h.drag.pressedItem());
    h.scheduler.advance(0.1);
    auto mid = h.drag.dragLocation();
    EXPECT_GT(mid.x, 64.8 + 3.5 * cw - 0.5);  // springing towards slot 3
    EXPECT_TRUE(h.log.empty());
    h.scheduler.advance(0.08);
    EXPECT_EQ(h.log, (std::vector<std::string>{"reorder 2 3"}));
    EXPECT_FALSE(h.drag.draggingItem());
    EXPECT_FALSE(h.drag.orderOverride());

    Harness same;  // dropped where it started: the order is still stored
    same.dragThrough(4, {{same.slot(4).x + 10, 112}});
    same.drag.released(same.ids[4], {same.slot(4).x + 10, 112}, same.slot(4));
    same.scheduler.advance(0.2);
    EXPECT_EQ(same.log, (std::vector<std::string>{"reorder 4 4"}));
}

TEST(FolderGridDrag, TheOutsideTestUsesTheVisibleAreaOfAScrolledFolder) {
    Harness h(40);  // 6 rows: the panel is 720 tall and the content 1199.5, so it scrolls
    struct {
        double scroll;
        Point p;
        bool outside;
    } const cases[] = {
        {0, {-20, 300}, false}, {0, {-23, 300}, true},   {0, {1344 + 22, 300}, false}, {0, {1344 + 23, 300}, true},
        {0, {300, 742}, false}, {0, {300, 743}, true},   // the panel's visible bottom, not the content's
        {400, {300, 380}, false}, {400, {300, 377}, true},  // scrolled: the visible top is content y 400
        {400, {300, 1142}, false}, {400, {300, 1143}, true},
    };
    for (const auto& c : cases) {
        h.setScroll(c.scroll);
        EXPECT_EQ(h.drag.isOutside(c.p), c.outside) << c.scroll << " " << c.p.x << "," << c.p.y;
    }
}

TEST(FolderGridDrag, LeavingAScrolledFolderHandsTheDragToTheGridUnderThePointer) {
    Harness h(40);
    h.page = 1;
    h.setScroll(400);
    // Child 35 (row 5) is visible near the bottom; drag it out through the visible bottom edge.
    // Rows 189.5 apart: the row spacing is at its cap in a folder that scrolls.
    Point slot35{64.8 + 0.5 * cw, 42 + 70 + 5 * 189.5};
    h.drag.pressChanged(h.ids[35], slot35, slot35);
    Point moved{slot35.x + 10, slot35.y + 10};
    h.drag.pressChanged(h.ids[35], moved, slot35);
    ASSERT_TRUE(h.drag.draggingItem());
    // The lifted tile is drawn where the pointer is on screen: origin (48, 144) + content − scroll.
    auto tile = *h.drag.liftedTileGlobalCenter();
    EXPECT_NEAR(tile.x, 48 + moved.x, 1e-9);
    EXPECT_NEAR(tile.y, 144 + moved.y - 400, 1e-9);
    Point out{slot35.x + 10, 400 + 720 + 30};
    h.drag.pressChanged(h.ids[35], out, slot35);
    ASSERT_TRUE(h.handOff);
    EXPECT_NEAR(h.handOff->startPoint.x, 48 + out.x, 1e-9);
    EXPECT_NEAR(h.handOff->startPoint.y, 144 + 720 + 30, 1e-9);
    EXPECT_NEAR(h.handOff->fingerOffset.width, 0, 1e-9);  // the grip point is kept
    EXPECT_NEAR(h.handOff->fingerOffset.height, 0, 1e-9);
    EXPECT_EQ(h.handOff->targetPage, 1);
    // Pointer (209.9, 894) on the page: column 0, row 4 → slot 28 of the full page.
    EXPECT_EQ(h.log, (std::vector<std::string>{"move 35 1 28", "close keep"}));
    EXPECT_TRUE(h.drag.hasExited());
    auto first = h.handOff->id;
    h.drag.pressChanged(h.ids[35], {out.x, out.y + 40}, slot35);  // later moves make no second request
    EXPECT_EQ(h.handOff->id, first);
    h.drag.released(h.ids[35], out, slot35);
    EXPECT_EQ(h.log.size(), 2u);
    EXPECT_FALSE(h.drag.hasExited());
}

TEST(FolderGridDrag, RootSlotsUnderAPoint) {
    Harness h;
    struct {
        int page;
        Point p;
        int slot;
    } const cases[] = {
        {1, {100, 50}, 0},      // above the first row, left of the margin
        {1, {1400, 880}, 34},   // below the last row, right: at most 34
        {1, {720, 358}, 10},    // column 3 (615.6 ≤ x < 788.4), row 1 (358 = 220 + 138)
        {0, {720, 772}, 10},    // a page of 10: a point past its end appends
        {5, {720, 358}, 10},    // no such page: limit 34
    };
    for (const auto& c : cases) {
        h.page = c.page;
        EXPECT_EQ(h.drag.rootSlotForGlobalPoint(c.p), c.slot) << c.p.x << "," << c.p.y;
    }
}

TEST(FolderGridDrag, AReleaseOutsideBeforeAHandOffDropsOnThePageAndCloses) {
    Harness h;
    h.dragThrough(3, {{h.slot(3).x + 8, 112}});
    h.drag.released(h.ids[3], {-30, 100}, h.slot(3));
    // (−30, 100) in the grid is (18, 329.25) on the panel: column 0, row 1, held to the page's 10 items.
    EXPECT_EQ(h.log, (std::vector<std::string>{"move 3 0 7", "close reset"}));
}
