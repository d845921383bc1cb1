/*
 * Passes the panel's value struct on to the long-lived grid view. makeNSView creates the view and
 * wires the callbacks. updateNSView runs on every panel update: it copies the callbacks again,
 * sets the mode fields, and builds a Configuration for configure. The selection is applied after
 * configure, so it is looked up among the tiles that were just configured.
 */
#include "Views/ContentView/AppKitPagedGridView.hpp"

#include "Views/ContentView/AppKitPagedGridNSView.hpp"

namespace tilio {

// The panel rebuilds the struct on each update, so copying the callbacks every time makes the
// view's closures see the latest ones.
void AppKitPagedGridView::copyCallbacks(AppKitPagedGridNSView& view, Coordinator& coordinator) const {
    coordinator.onPageTurn = onPageTurn;
    // The page the grid turned to goes into the binding; a turn with a keyboard
    // selection also tells the panel, which moves the selection along.
    view.onPageChanged = [binding = currentPage, coordinator = &coordinator,
                          hasSelection = selectedItemID.has_value()](int page) {
        // Without a getter, old equals page, so the turn counts as no change and onPageTurn is
        // never called.
        const int old = binding.get ? binding.get() : page;
        if (binding.set) binding.set(page);
        // Example: the binding reads 1, a selection exists, and the grid turns to 2, so set(2)
        // then onPageTurn(2). Turning to page 1 while on 1 only calls set(1).
        if (page == old || !hasSelection) return;
        if (coordinator->onPageTurn) coordinator->onPageTurn(page);
    };
    view.onOpen = onOpen;
    view.onReveal = onReveal;
    view.onUninstall = onUninstall;
    view.onRenameItem = onRenameItem;
    view.onRenameEnded = onRenameEnded;
    view.onUngroupFolder = onUngroupFolder;
    view.onHide = onHide;
    view.onReorder = onReorder;
    view.onMoveRootItem = onMoveRootItem;
    view.onDropRootItem = onDropRootItem;
    view.onEmptyTap = onEmptyTap;
    view.onBeginSearchDrag = onBeginSearchDrag;
    view.onRootDragStarted = onRootDragStarted;
    view.onCreateBoundaryPage = onCreateBoundaryPage;
    view.onRemoveBoundaryPage = onRemoveBoundaryPage;
    view.onCancelTileDrag = onCancelTileDrag;
    view.panelCarry = panelCarry;
}

AppKitPagedGridNSView* AppKitPagedGridView::makeNSView(Coordinator& coordinator, Scheduler& scheduler,
                                                       QWidget* parent) const {
    auto* view = new AppKitPagedGridNSView(scheduler, parent);
    copyCallbacks(*view, coordinator);
    // Only the hidden item is set here; everything else arrives with the updateNSView that
    // follows.
    view->visuallyHiddenItemID = visuallyHiddenItemID;
    return view;
}

void AppKitPagedGridView::updateNSView(AppKitPagedGridNSView& view, Coordinator& coordinator) const {
    copyCallbacks(view, coordinator);
    view.isInSearchMode = isInSearchMode;
    view.rootDragStartRequest = rootDragStartRequest;
    view.visuallyHiddenItemID = visuallyHiddenItemID;
    AppKitPagedGridNSView::Configuration configuration;
    configuration.pages = pages;
    configuration.childrenByFolderID = childrenByFolderID;
    // Without a getter the grid is configured on page 0.
    configuration.currentPage = currentPage.get ? currentPage.get() : 0;
    configuration.geometry = {columns, rows, pageWidth, pageHeight, horizontalMargin, gridTopY, gridBottomY};
    configuration.isReorderingEnabled = isReorderingEnabled;
    configuration.pageTurnAnimationRequest = pageTurnAnimationRequest;
    configuration.compactionAnimationRequest = compactionAnimationRequest;
    view.configure(configuration);
    view.updateSelection(selectedItemID);
}

}  // namespace tilio
