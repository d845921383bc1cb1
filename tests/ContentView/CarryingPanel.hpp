#pragma once

// The composed launch panel with a tile carried through the pointer's real
// path: what was kept and saved before, and the checks of where a carried tile
// ends up (kept, drawn and opened by a click there).
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "DraggingPanel.hpp"
#include "Platform/Files/Url.hpp"
#include "Stores/LayoutText.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/ContentView/TileDragController.hpp"

namespace tilio::testing {

struct CarryingPanel : DraggingPanel {
    std::vector<LaunchPage> layoutBefore, savedBefore;
    Point at;

    void remember() {
        layoutBefore = store->pages();
        savedBefore = storage->pages;
    }
    void turnTo(int page) {
        for (int q = 0; q < page; ++q) key(Qt::Key_Right, Qt::ControlModifier);
        scheduler.advance(1.0);
        scheduler.runUntilIdle();
    }
    // Pressed on `slot` and carried down into the second row.
    void lift(int slot) {
        const auto& g = grid().geometry();
        at = {g.tileX(slot), g.tileY(slot) - 10};
        press(at);
        pointerTo(at, {g.tileX(slot) + 30, g.tileY(9)});
        ASSERT_TRUE(grid().isTileDragging());
    }
    // Held at the right edge until the next page (or a new one) slides in, then into its third row.
    void carryToTheNextPage() {
        const auto& g = grid().geometry();
        const int page = grid().currentPage();
        pointerTo(at, {g.pageWidth - 20, at.y});
        scheduler.advance(0.45);
        scheduler.runUntilIdle();
        ASSERT_EQ(grid().currentPage(), page + 1);
        pointerTo(at, {g.tileX(3), g.tileY(16)});
    }
    bool carries() const { return grid().isCarryingTile() || grid().editing().overlayLayer(); }
    // Let go below the second row's centre line, between its fourth and fifth tiles, clear of
    // their drop squares: where `item` is kept then.
    TilePlace letGoInTheSecondRow(const LaunchItem& item) {
        const auto& g = grid().geometry();
        const Point drop{(g.tileX(10) + g.tileX(11)) / 2, g.tileY(10) + 57};
        pointerTo(at, {at.x, drop.y});
        pointerTo(at, drop);
        release(at);
        scheduler.advance(1.0);
        scheduler.runUntilIdle();
        return layoutPlace(layer(), item.id);
    }
    // Another button pressed and let go with the left one held; a menu it opens is closed and noted.
    bool menuOpened = false;
    void otherButton(Qt::MouseButton button) {
        QTimer::singleShot(0, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuOpened = true;
                popup->close();
            }
        });
        QTest::mousePress(window(), button, {}, onScreen(at));
        QTest::mouseRelease(window(), button, {}, onScreen(at));
        QCoreApplication::processEvents();
        scheduler.runUntilIdle();
    }
    // Every tile of the page drawn at its slot of the layout.
    void expectDrawnAsKept(int page) const {
        const auto& items = foreground()->pages()[page];
        for (int k = 0; k < static_cast<int>(items.size()); ++k)
            if (items[k].kind != LaunchItemKind::folder) {  // a folder's tile is a view of its own
                EXPECT_EQ(picturePlace(grid(), items[k].id), (TilePlace{page, k})) << items[k].displayName;
            }
    }
    void expectNothingMoved() const {
        EXPECT_EQ(describe(store->pages()), describe(layoutBefore));
        EXPECT_TRUE(store->pages() == layoutBefore) << "the arrangement changed";
        EXPECT_TRUE(storage->pages == savedBefore) << "the saved arrangement changed";
    }
    // Escape with the button held, then the button goes up at `release`.
    void escapeAndExpectTakenBack(int page, QPoint release) {
        key(Qt::Key_Escape);
        scheduler.advance(0.6);
        scheduler.runUntilIdle();
        EXPECT_TRUE(controller->isPanelVisible());
        EXPECT_FALSE(carries());
        expectNothingMoved();
        expectDrawnAsKept(page);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, release);
        scheduler.advance(0.6);
        expectNothingMoved();
    }
    // The first page's second application dropped onto its first: a folder of two at slot 0, opened.
    Uuid openAFolderOfTwo() { return openAFolderOf(2); }
    // The same with the page's next applications dropped onto that folder too.
    Uuid openAFolderOf(int members) {
        const auto first = layer().pages()[0];
        store->dropRootItem(first[1].id, first[0].id);
        scheduler.runUntilIdle();
        const Uuid folder = layer().pages()[0][0].id;
        for (int k = 2; k < members; ++k) store->dropRootItem(first[k].id, folder);
        scheduler.runUntilIdle();
        click(onScreen({grid().tileX(0), grid().tileY(0) - 10}));
        scheduler.advance(1.5);
        scheduler.runUntilIdle();
        return folder;
    }
    FolderOverlayView& overlay() const { return layer().folderOverlay(); }
    QPoint memberOnScreen(const Uuid& member) const {
        return overlay().mapTo(panel(), overlay().tileCenter(member)->toPoint());
    }
    void expectAClickOpens(int slot, const LaunchItem& item) {
        const auto& g = grid().geometry();
        launcher->opened.clear();
        click(onScreen({g.tileX(slot), g.tileY(slot) - 10}));
        ASSERT_EQ(launcher->opened.size(), 1u) << "a click on a drawn tile opens it";
        EXPECT_EQ(launcher->opened[0], *Url::filePath(item.url));
    }
};


}  // namespace tilio::testing
