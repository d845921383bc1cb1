/*
 * Passes the view's editing entry points on to a TileDragController, which is built on first use
 * and kept in editing_. Calls that only ask or tidy up (rename state, commit, cancel, hit tests)
 * check editing_ first, so they never create it. Calls that start or drive an edit go through
 * editing(), which builds it. carry() joins the press state held on this view with the drag
 * session's state into one PanelCarry.
 */
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/TileDragController.hpp"

// Entry points of the tile drag, the hand-ins from search and folders, the
// drag onto the Dock, the context menu and inline rename: the editing
// controller does the work on this view's layers.

namespace tilio {

TileDragController& AppKitPagedGridNSView::editing() {
    // The controller is created once and the same instance is returned on every later call.
    if (!editing_) editing_ = std::make_shared<TileDragController>(*this, scheduler_);
    return *editing_;
}

bool AppKitPagedGridNSView::hasOpenInlineRename() const { return editing_ && editing_->rename().isOpen(); }

void AppKitPagedGridNSView::beginTileDrag(const LaunchItem& item, Point startPoint, Point currentPoint,
                                          bool centerOverlayOnPointer, std::optional<Size> fingerOffsetOverride) {
    editing().beginTileDrag(item, startPoint, currentPoint, centerOverlayOnPointer, fingerOffsetOverride);
}
void AppKitPagedGridNSView::updateTileDrag(Point point, bool updatesOverlay) {
    editing().updateTileDrag(point, updatesOverlay);
}
void AppKitPagedGridNSView::finishTileDrag(Point point) { editing().finishTileDrag(point); }
// The controller is configured before each layout pass it applies.
void AppKitPagedGridNSView::applyDragLayout(bool animated) {
    editing().configure();
    editing().applyDragLayout(animated);
}
void AppKitPagedGridNSView::finishPendingDrop() {
    // A drop in flight finishes when its flight lands.
    if (editing_ && editing_->session().pendingDropID()) return;
    // With no drop pending there is nothing to clear. Otherwise the dragged id, its final frame
    // and page, and the saved compaction frames are dropped, and the finishing flag is lowered so
    // that mouseDown takes presses again.
    if (!pendingDropDraggingID_) return;
    pendingDropDraggingID_.reset();
    pendingDropFinalFrame_.reset();
    pendingDropFinalPageIndex_.reset();
    // With the saved frames gone, a later compaction prepare returns no moves.
    pendingDropCompactionSourceFrames_.clear();
    isFinishingTileDrag_ = false;
}
bool AppKitPagedGridNSView::beginAppSystemDragIfNeeded(Point point) { return editing().beginAppSystemDragIfNeeded(point); }
void AppKitPagedGridNSView::finishAppSystemDrag(Point point) { editing().finishAppSystemDrag(point); }
void AppKitPagedGridNSView::beginSearchDrag(const LaunchItem& item, Point startPoint, Point currentPoint) {
    editing().beginSearchDrag(item, startPoint, currentPoint);
}
void AppKitPagedGridNSView::flushPendingSearchDragIfNeeded() { editing().configurationDidFinish(); }
void AppKitPagedGridNSView::startRootDragIfNeeded() {}
bool AppKitPagedGridNSView::handleRenameInputMouseDown(Point point) {
    // This is true only when a controller exists and its rename field holds the point; mouseDown
    // commits the rename when it is false.
    return editing_ && editing_->renameFieldContains(point);
}
void AppKitPagedGridNSView::commitInlineRename() {
    if (editing_) editing_->commitInlineRename();
}
void AppKitPagedGridNSView::finishInlineRename() {
    // The hosting view reference goes first, so mouseDown no longer sees a rename open through it.
    inlineRenameView_.reset();
    if (editing_) editing_->finishInlineRename();
}
void AppKitPagedGridNSView::showContextMenu(Point point) { editing().showContextMenu(point); }
bool AppKitPagedGridNSView::cancelTileDrag() {
    if (!editing_) return false;
    // It returns false when there is no controller or the controller cancelled nothing; only a
    // real cancel clears the press.
    if (!editing_->cancelTileDrag()) return false;
    endPress();  // the rest of the press (moves, the release) starts nothing
    return true;
}
bool AppKitPagedGridNSView::isCarryingTile() const { return editing_ && editing_->session().isCarryingTile(); }
PanelCarry AppKitPagedGridNSView::carry() const {
    PanelCarry carry;
    // A tile counts as pressed only while both the press point and an item under it are held.
    carry.tilePressed = mouseDownPoint_ && mouseDownItem_;
    if (editing_) {
        const TileDragSession& session = editing_->session();
        carry.tileCarried = session.isTileDragging();
        // Carrying a tile without a tile drag under way counts as a hand-in that is still pending.
        carry.handInPending = session.isCarryingTile() && !session.isTileDragging();
        carry.returningHome = session.isReturningHome();
    }
    carry.pageDragged = isPageDragging_;
    carry.swiping = trackpad_.isPageDragging();
    return carry;
}

}  // namespace tilio
