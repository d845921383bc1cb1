// Drags in the composed launch panel that carry a tile to another page at the
// screen's edge: the store keeps no empty page behind, and the tile lands under
// the pointer, drawn where it answers and where the layout keeps it.
#include <gtest/gtest.h>

#include <QTest>

#include "Platform/Files/Url.hpp"
#include "DraggingPanel.hpp"
#include "Views/ContentView/Core/TileDragGeometry.hpp"
#include "Views/ContentView/SearchTextField.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

enum class Start { firstPage, lastPage, lonePage };
constexpr int afterLastTile = -1;

struct CarryPath {
    const char* what;
    Start start;
    int pressSlot;
    std::vector<Point> before;  // moves on the page of the press, before the hold at the edge
    int edge;
    std::vector<Point> after;  // moves on the page turned to; the last is the release
    int pageShift;             // the page it lands on, from the page of the press (a new page in front: 0)
    int slot;
};

// Each goes through the upper half of the third row, where the row rule of the
// page of the press gives no slot.
std::vector<CarryPath> carryPaths(const PagedGridGeometry& g) {
    const double thirdRowUpper = g.tileY(14) - 40;
    // In the second row, above its tiles' drop squares (54 points from their centres either way).
    const double secondRowClear = g.tileY(7) - 57;
    const double betweenColumns = (g.tileX(3) + g.tileX(4)) / 2;
    return {
        {"onto a new page at the right edge", Start::lastPage, 1, {{g.tileX(1), thirdRowUpper}}, 1,
         {{g.tileX(3), thirdRowUpper}}, 1, 0},
        {"onto a new page at the right edge, along the first row first", Start::lastPage, 1,
         {{g.tileX(5), g.tileY(5) - 10}, {g.tileX(5), thirdRowUpper}}, 1, {{g.tileX(3), thirdRowUpper}}, 1, 0},
        {"onto a new page at the left edge", Start::firstPage, 1, {{g.tileX(1), thirdRowUpper}}, -1,
         {{g.tileX(3), thirdRowUpper}}, 0, 0},
        {"a lone tile back onto the page before, past its last tile", Start::lonePage, 0,
         {{g.tileX(0), thirdRowUpper}}, -1, {{g.tileX(3), thirdRowUpper}}, -1, afterLastTile},
        {"onto an existing page, between tiles of its second row", Start::firstPage, 1,
         {{g.tileX(1), thirdRowUpper}}, 1, {{g.pageWidth - 20, secondRowClear}, {betweenColumns, secondRowClear}}, 1,
         11},
    };
}

}  // namespace

TEST(PanelBoundaryPageDrag, APageAddedAtTheEdgeIsTakenBackWhenTheDropLandsElsewhere) {
    DraggingPanel f;
    ASSERT_NE(f.foreground(), nullptr);
    const std::size_t pagesBefore = f.store->pages().size();
    ASSERT_GE(pagesBefore, 2u);
    const int last = static_cast<int>(pagesBefore) - 1;
    for (int page = 0; page < last; ++page)
        QTest::keyClick(&f.foreground()->searchField(), Qt::Key_Right, Qt::ControlModifier);
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();
    ASSERT_EQ(f.grid().currentPage(), last) << "Ctrl-Right turned to the last page";
    const LaunchItem dragged = f.foreground()->pages()[last][0];

    Point at{f.grid().tileX(0), f.grid().tileY(0)};
    f.grid().mouseDown(at);
    f.dragTo(at, {at.x + 40, at.y + 40});
    ASSERT_TRUE(f.grid().isTileDragging());

    // Past the last page: a new empty page is stored and shown.
    f.dragTo(at, {f.grid().width() - 20.0, at.y});
    f.scheduler.advance(0.45);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->pages().size(), pagesBefore + 1);
    EXPECT_EQ(f.grid().currentPage(), last + 1);

    // Back to the last page of items and dropped into its third slot.
    f.dragTo(at, {20, at.y});
    f.scheduler.advance(0.45);
    f.scheduler.runUntilIdle();
    ASSERT_EQ(f.grid().currentPage(), last);
    const Point slot{f.grid().tileX(2) + 60, f.grid().tileY(2) + 60};
    f.dragTo(at, slot);
    f.grid().mouseUp(slot);
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();

    EXPECT_EQ(f.store->pages().size(), pagesBefore) << "the unused page left the store";
    EXPECT_EQ(f.storedPageCount(), pagesBefore) << "and the saved layout";
    ASSERT_EQ(f.foreground()->pageCount(), static_cast<int>(pagesBefore));
    EXPECT_EQ(f.foreground()->pages()[last][2].id, dragged.id);
    EXPECT_EQ(f.foreground()->currentPage(), last);
}

// The first page's order once drew the tile in one slot while it answered in
// another, and a lone tile carried back hid the tiles of the page it went to.
TEST(PanelBoundaryPageDrag, ATileCarriedToAnotherPageLandsUnderThePointerDrawnWhereItAnswers) {
    const std::size_t pathCount = carryPaths(TileDragGeometry()).size();
    for (std::size_t row = 0; row < pathCount; ++row) {
        DraggingPanel f;
        ASSERT_NE(f.foreground(), nullptr);
        const PagedGridGeometry& g = f.grid().geometry();
        const CarryPath path = carryPaths(g)[row];
        SCOPED_TRACE(path.what);
        if (path.start == Start::lonePage) {
            // A page of one tile after the last, as a drop on a new page leaves it.
            const auto pages = f.foreground()->pages();
            const auto page = f.store->insertEmptyPage(static_cast<std::int64_t>(f.store->pages().size()));
            f.store->moveRootItem(pages.back().back().id, page, 0);
            f.scheduler.runUntilIdle();
        }
        const int start = path.start == Start::firstPage ? 0 : f.foreground()->pageCount() - 1;
        for (int page = 0; page < start; ++page) f.key(Qt::Key_Right, Qt::ControlModifier);
        f.scheduler.advance(1.0);
        f.scheduler.runUntilIdle();
        ASSERT_EQ(f.grid().currentPage(), start);
        const LaunchItem dragged = f.foreground()->pages()[start][path.pressSlot];

        Point at{g.tileX(path.pressSlot), g.tileY(path.pressSlot) - 10};
        f.press(at);
        for (const Point& to : path.before) f.pointerTo(at, to);
        f.pointerTo(at, {path.edge > 0 ? g.pageWidth - 20 : 20, at.y});
        ASSERT_TRUE(f.grid().isTileDragging());
        f.scheduler.advance(0.45);
        f.scheduler.runUntilIdle();
        const int turnedTo = std::max(start + path.edge, 0);
        ASSERT_EQ(f.grid().currentPage(), turnedTo);
        const int held = static_cast<int>(f.grid().pages()[turnedTo].size());
        EXPECT_GE(drawnTiles(f.grid(), turnedTo), std::min(held, 34)) << "the page turned to shows its own tiles";
        for (const Point& to : path.after) f.pointerTo(at, to);
        f.release(at);
        f.scheduler.advance(1.0);
        f.scheduler.runUntilIdle();
        ASSERT_FALSE(f.grid().isCompletingExternalDrop());

        const int landed = start + path.pageShift;
        ASSERT_LT(landed, f.foreground()->pageCount());
        const int lastSlot = static_cast<int>(f.foreground()->pages()[landed].size()) - 1;
        const TilePlace layout = layoutPlace(*f.foreground(), dragged.id);
        EXPECT_EQ(layout, (TilePlace{landed, path.slot == afterLastTile ? lastSlot : path.slot}))
            << "it lands under the pointer";
        EXPECT_EQ(picturePlace(f.grid(), dragged.id), layout) << "it is drawn where the layout keeps it";
        ASSERT_EQ(f.grid().currentPage(), layout.page);
        f.click(f.onScreen({g.tileX(layout.slot), g.tileY(layout.slot) - 10}));
        ASSERT_EQ(f.launcher->opened.size(), 1u) << "a click on that slot opens an application";
        EXPECT_EQ(f.launcher->opened[0], *Url::filePath(dragged.url)) << "the dropped one";
    }
}
