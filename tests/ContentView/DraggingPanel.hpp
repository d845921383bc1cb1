#pragma once

// The composed launch panel with a tile carried through the pointer's real
// path, and where a tile is kept (the layout) and drawn (its layer).
#include <QTest>
#include <ostream>

#include "ShownPanel.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"

namespace tilio::testing {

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

    // The pointer as the window system delivers it; points in the grid's coordinates.
    QPoint onScreen(Point p) const { return inWindow(grid(), QPointF(p.x, p.y)); }
    void press(Point at) { QTest::mousePress(window(), Qt::LeftButton, {}, onScreen(at)); }
    void pointerTo(Point& at, Point to) {
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(window(), onScreen({at.x + (to.x - at.x) * i / 10, at.y + (to.y - at.y) * i / 10}));
        at = to;
        scheduler.runUntilIdle();
    }
    void release(Point at) { QTest::mouseRelease(window(), Qt::LeftButton, {}, onScreen(at)); }
};

// A tile's place: a page and a slot on it.
struct TilePlace {
    int page = -1, slot = -1;
    bool operator==(const TilePlace&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const TilePlace& place) {
    return out << "page " << place.page << ", slot " << place.slot;
}

inline TilePlace layoutPlace(const TilioForegroundLayer& layer, const Uuid& id) {
    const auto& pages = layer.pages();
    for (int q = 0; q < static_cast<int>(pages.size()); ++q)
        for (int k = 0; k < static_cast<int>(pages[q].size()); ++k)
            if (pages[q][k].id == id) return {q, k};
    return {};
}

// Where the picture is: an application tile's layer on its page's layer, which is drawn the other way up.
inline TilePlace picturePlace(const AppKitPagedGridNSView& grid, const Uuid& id) {
    for (const auto& record : grid.tileRecords()) {
        if (record.item.id != id) continue;
        const auto* layer = std::get_if<std::shared_ptr<Layer>>(&record.visual);
        if (!layer || (*layer)->isHidden()) return {};
        const Rect frame = mirroredPageFrame((*layer)->frame(), grid.geometry().pageHeight);
        for (int q = 0; q < static_cast<int>(grid.pageLayers().size()); ++q)
            if (grid.pageLayers()[q].get() == (*layer)->superlayer())
                return {q, grid.slotFromGridPoint({frame.midX(), frame.midY()})};
    }
    return {};
}

inline int drawnTiles(const AppKitPagedGridNSView& grid, int page) {
    int drawn = 0;
    for (const auto& record : grid.tileRecords())
        if (const auto* layer = std::get_if<std::shared_ptr<Layer>>(&record.visual);
            record.pageIndex == page && layer && !(*layer)->isHidden())
            ++drawn;
    return drawn;
}

}  // namespace tilio::testing
