#include "Views/ContentView/AppKitPagedGridNSView.hpp"

// Entry points of the tile drag, the hand-ins from search and folders, the
// drag onto the Dock, the context menu and inline rename. Until those
// features arrive a tile drag only holds the press: nothing moves and its
// release opens nothing.

namespace tilio {

void AppKitPagedGridNSView::beginTileDrag(const LaunchItem&, Point, Point, bool, std::optional<Size>) {
    isTileDragging_ = true;
}
void AppKitPagedGridNSView::updateTileDrag(Point, bool) {}
void AppKitPagedGridNSView::finishTileDrag(Point) {
    isTileDragging_ = false;
    clearTileDragState();
}
void AppKitPagedGridNSView::applyDragLayout(bool) {}
void AppKitPagedGridNSView::finishPendingDrop() {
    if (!pendingDropDraggingID_) return;
    pendingDropDraggingID_.reset();
    pendingDropFinalFrame_.reset();
    pendingDropFinalPageIndex_.reset();
    pendingDropCompactionSourceFrames_.clear();
    isFinishingTileDrag_ = false;
}
bool AppKitPagedGridNSView::beginAppSystemDragIfNeeded(Point) { return false; }
void AppKitPagedGridNSView::finishAppSystemDrag(Point point) { finishTileDrag(point); }
void AppKitPagedGridNSView::beginSearchDrag(const LaunchItem&, Point, Point) {}
void AppKitPagedGridNSView::flushPendingSearchDragIfNeeded() {}
void AppKitPagedGridNSView::startRootDragIfNeeded() {}
bool AppKitPagedGridNSView::handleRenameInputMouseDown(Point) { return false; }
void AppKitPagedGridNSView::commitInlineRename() { finishInlineRename(); }
void AppKitPagedGridNSView::finishInlineRename() { inlineRenameView_.reset(); }
void AppKitPagedGridNSView::showContextMenu(Point) {}

}  // namespace tilio
