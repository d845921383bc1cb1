// A drag in the composed launch panel that adds a page at the end and then
// drops elsewhere: the store keeps no empty page behind.
#include <gtest/gtest.h>

#include <QTest>

#include "ShownPanel.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/SearchTextField.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct DraggingPanel : ShownPanel {
    AppKitPagedGridNSView& grid() const { return *foreground()->grid(); }
    // Moves the pressed pointer in small steps, as a hand does.
    void dragTo(Point& at, Point to) {
        for (int i = 1; i <= 10; ++i)
            grid().mouseDragged({at.x + (to.x - at.x) * i / 10, at.y + (to.y - at.y) * i / 10});
        at = to;
        scheduler.runUntilIdle();
    }
    std::size_t storedPageCount() const { return storage->pages.size(); }
};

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
