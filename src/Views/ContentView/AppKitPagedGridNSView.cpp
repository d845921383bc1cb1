/*
 * Sets up the grid widget's layer tree, runs the configuration pass and handles the widget's life
 * in a window. configure feeds the old and new state into decideGridConfiguration. It records the
 * request IDs the decision accepted, then replaces the stored content and geometry. Next it
 * rebuilds, re-lays out or fills in layers, and last it runs the follow-up steps in a fixed order.
 * Leaving the window tears down every layer and drops every callback, while showing and painting
 * keep rendered pictures matched to the current pixel ratio. Callbacks that may outlive the widget
 * hold a weak pointer to alive_ and return once it has expired.
 */
#include "Views/ContentView/AppKitPagedGridNSView.hpp"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/TilePainter.hpp"
#include "Views/ContentView/Core/GridConfigurationPass.hpp"

namespace tilio {

namespace {
// The anchor at (0, 0) makes a layer's position its top-left corner. The disabled actions stop
// geometry and content changes on these containers from animating implicitly.
std::shared_ptr<Layer> makeContainerLayer(const char* name, bool flipped) {
    auto layer = Layer::make();
    layer->setName(name);
    layer->setAnchorPoint({0, 0});
    layer->setGeometryFlipped(flipped);
    layer->setActions(AppKitPagedGridNSView::disabledActions());
    return layer;
}
}  // namespace

AppKitPagedGridNSView::AppKitPagedGridNSView(Scheduler& scheduler, QWidget* parent)
    : LayerWidget(parent), scheduler_(scheduler) {
    setMouseTracking(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // The initial tree is built without implicit animations. The glass overlay container is added
    // before the app layer container, so it sits beneath the tiles.
    LayerTransaction::withoutActions([&] {
        layer().setClock(&scheduler_.clock());
        layer().setMasksToBounds(true);
        container_ = makeContainerLayer("containerView", false);
        glassOverlayContainer_ = makeContainerLayer("glassOverlayContainerView", false);
        appLayerContainer_ = makeContainerLayer("appLayerContainerView", false);
        container_->addSublayer(glassOverlayContainer_);
        container_->addSublayer(appLayerContainer_);
        layer().addSublayer(container_);
    });
    std::weak_ptr<char> weak = alive_;
    // Synthesized scroll phases page the grid only when there is more than one page and no tile is
    // being carried or handed in. Otherwise an interrupted swipe that must settle back only
    // re-positions the container, with animation.
    scrollPhases_ = std::make_unique<ScrollPhaseSynthesizer>(scheduler_, [this, weak](const TrackpadScroll& event) {
        if (weak.expired()) return;
        // A gesture's end may come after the grid can no longer page; it is then only a reset.
        if (pages_.size() > 1 && !isTileDragging_ && !pendingSearchDragItem_) {
            handleTrackpadScroll(event);
        } else if (trackpad_.interrupt().settleBack) {
            positionContainer(true);
        }
    });
}

AppKitPagedGridNSView::~AppKitPagedGridNSView() {
    // Pending nearby-page rendering is cancelled and the synthesizer released first, so neither
    // can call back into the view during destruction.
    nearbyPageRenderWorkItem_.cancel();
    scrollPhases_.reset();
}

// A null action for each listed key makes changes to those properties apply at once instead of
// animating.
LayerActions AppKitPagedGridNSView::disabledActions() {
    return Layer::nullActions({LayerKey::position, LayerKey::bounds, LayerKey::contents, LayerKey::frame,
                               LayerKey::opacity, LayerKey::hidden, LayerKey::onOrderIn, LayerKey::onOrderOut,
                               LayerKey::sublayers, LayerKey::transform});
}

double AppKitPagedGridNSView::labelLineHeight() const { return TilePainter::lineHeight(13); }

// Tile metrics depend on the label's line height as well as on the geometry, which is why
// configure computes both the old and the new metrics.
AppTileMetrics AppKitPagedGridNSView::tileMetrics() const { return geometry_.tileMetrics(labelLineHeight()); }

double AppKitPagedGridNSView::backingScale() const {
    if (backingScaleOverride_) return *backingScaleOverride_;
    if (const QWidget* top = window(); top && top->windowHandle()) return top->windowHandle()->devicePixelRatio();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
    return 2;
}

// A new override takes effect at once: rendered pictures are redrawn if the effective scale now
// differs.
void AppKitPagedGridNSView::setBackingScaleOverride(std::optional<double> scale) {
    backingScaleOverride_ = scale;
    followBackingScale();
}

void AppKitPagedGridNSView::followBackingScale() {
    // Pictures are redrawn only when something was rendered and at a different scale, while folder
    // tiles are always given the current scale.
    if (renderedBackingScale_ && *renderedBackingScale_ != backingScale()) rerenderRenderedLayerContents();
    for (auto& view : folderTileViews_) view->setRenderScale(backingScale());
}

void AppKitPagedGridNSView::configure(const Configuration& c) {
    GridConfigurationInput in;
    in.oldMetrics = tileMetrics();
    // A change of pages, folder contents or the reordering flag counts as a content change, but a
    // change of the requested page alone does not.
    in.contentChanged = c.pages != pages_ || c.childrenByFolderID != childrenByFolderID_ ||
                        c.isReorderingEnabled != isReorderingEnabled_;
    in.oldGeometry = geometry_;
    in.newGeometry = c.geometry;
    in.requestedPage = c.currentPage;
    in.newPageCount = int(c.pages.size());
    in.oldCurrentPage = currentPage_;
    in.pageTurnRequest = c.pageTurnAnimationRequest;
    in.handledPageTurnRequestID = handledPageTurnAnimationRequestID_;
    in.compactionRequest = c.compactionAnimationRequest;
    in.handledCompactionRequestID = handledCompactionAnimationRequestID_;
    // Whether the removed item had a tile and whether it still appears in the new pages are
    // computed only when a compaction is requested.
    if (c.compactionAnimationRequest) {
        const Uuid removed = c.compactionAnimationRequest->removedItemID;
        for (const auto& record : tileRecords_)
            if (record.item.id == removed) in.removedItemHasTileRecord = true;
        for (const auto& page : c.pages)
            for (const auto& item : page)
                if (item.id == removed) in.removedItemIsInNewPages = true;
    }
    in.renderedBackingScale = renderedBackingScale_;
    in.currentBackingScale = backingScale();
    in.newMetrics = c.geometry.tileMetrics(labelLineHeight());
    const GridConfigurationDecision d = decideGridConfiguration(in);

    // Recording the request's ID lets decideGridConfiguration recognise the same request if a
    // later configuration passes it again, so it is not replayed.
    if (d.animatePageChange) handledPageTurnAnimationRequestID_ = c.pageTurnAnimationRequest->id;
    if (d.acceptCompaction) {
        // The tiles' old frames must be captured from tileRecords_ before the layers are rebuilt
        // or re-laid out, because that work replaces the records.
        handledCompactionAnimationRequestID_ = c.compactionAnimationRequest->id;
        std::vector<CompactionFrames::TilePlace> places;
        for (const auto& record : tileRecords_) places.push_back({record.item.id, record.pageIndex, record.frame});
        pendingDropCompactionSourceFrames_ = CompactionFrames::capture(
            places, c.compactionAnimationRequest->removedItemID, currentPage_, geometry_.pageWidth);
    }

    // The new content and geometry are stored before the layer work below, which reads these
    // members.
    pages_ = c.pages;
    childrenByFolderID_ = c.childrenByFolderID;
    isReorderingEnabled_ = c.isReorderingEnabled;
    currentPage_ = d.clampedPage;
    geometry_ = c.geometry;

    switch (d.layers) {
        case GridConfigurationDecision::Layers::rebuild: rebuildLayers(); break;
        case GridConfigurationDecision::Layers::relayout:
            relayoutLayersPreservingContents(d.refreshRenderedContents);
            break;
        case GridConfigurationDecision::Layers::renderCurrentPageIfMissing:
            // The current page is rendered only if it exists, has no picture yet and already has a
            // page layer.
            if (currentPage_ < int(pages_.size()) && !renderedPageIndexes_.count(currentPage_) &&
                currentPage_ < int(pageLayers_.size()))
                renderPage(currentPage_);
            break;
    }
    // While the pointer or the trackpad drags pages, the container is left where the drag put it.
    if (!isPageDragging_ && !trackpad_.isPageDragging()) {
        // A slide begun in the old geometry does not lead onto the page in the new one.
        if (d.geometryChanged) endPageSlide();
        positionContainer(d.animatePageChange);
    }
    if (isTileDragging_) applyDragLayout(false);
    // The compaction is prepared from the captured old frames before the pending drop finishes,
    // and it is run only afterwards.
    const auto compaction = preparePendingDropCompactionAnimationIfNeeded();
    finishPendingDrop();
    runPendingDropCompactionAnimations(compaction);
    applyVisualHiddenState();
    applySelectionHighlight();
    flushPendingSearchDragIfNeeded();
    startRootDragIfNeeded();
    scheduleNearbyPageRendering();
    emit pagesChanged();
}

void AppKitPagedGridNSView::viewDidMoveToWindow(bool attached) {
    // A repeated notice of the same state is ignored, so attaching twice neither renders twice nor
    // tears down twice.
    if (attached == hasWindow_) return;
    hasWindow_ = attached;
    if (attached) {
        if (currentPage_ < int(pages_.size()) && !renderedPageIndexes_.count(currentPage_) &&
            currentPage_ < int(pageLayers_.size()))
            renderPage(currentPage_);
        scheduleNearbyPageRendering();
        return;
    }
    // Leaving the window clears every callback, so no later event can reach the owner through
    // them.
    tearDown();
    onPageChanged = nullptr;
    onOpen = onReveal = onUninstall = onHide = nullptr;
    onRenameItem = nullptr;
    onRenameEnded = onEmptyTap = nullptr;
    onUngroupFolder = onRootDragStarted = nullptr;
    onReorder = nullptr;
    onMoveRootItem = nullptr;
    onDropRootItem = nullptr;
    onBeginSearchDrag = nullptr;
    onCreateBoundaryPage = nullptr;
    onRemoveBoundaryPage = nullptr;
    onCancelTileDrag = nullptr;
    panelCarry = nullptr;
}

void AppKitPagedGridNSView::tearDown() {
    // An open inline rename is finished before the state it reads is cleared.
    finishInlineRename();
    nearbyPageRenderWorkItem_.cancel();
    nearbyPageRenderWorkItem_ = {};
    removeSelectionHighlight(false);
    LayerTransaction::withoutActions([&] {
        for (auto& page : pageLayers_) page->removeFromSuperlayer();
        for (auto& view : folderTileViews_) view->layer()->removeFromSuperlayer();
    });
    pageLayers_.clear();
    folderTileViews_.clear();
    tileRecords_.clear();
    renderedPageIndexes_.clear();
    renderedBackingScale_.reset();
    pendingDropCompactionSourceFrames_.clear();
    // The stored pages are emptied, so the next configuration sees its pages as changed content.
    pages_ = {};
    childrenByFolderID_.clear();
    pendingSearchDragItem_.reset();
    pendingSearchDragMouseDownPoint_.reset();
    pendingSearchDragCurrentPoint_.reset();
    pendingSearchDragTargetPage_.reset();
    mouseDownPoint_.reset();
    mouseDownItem_.reset();
    isPageDragging_ = isTileDragging_ = isFinishingTileDrag_ = false;
    tileDragUsesSystemDrag_ = false;
    clearTileDragState();
    selectedItemID_.reset();
    selectionHighlightItemID_.reset();
    pressedVisualItemID_.reset();
}

void AppKitPagedGridNSView::clearTileDragState() {
    tileDraggedItem_.reset();
    tileDragOriginPage_.reset();
    tileDragTargetPage_.reset();
    tileDragOriginSlot_.reset();
    pageOrderOverride_.reset();
}

void AppKitPagedGridNSView::layoutContainers() {
    const double pw = geometry_.pageWidth, ph = geometry_.pageHeight;
    LayerTransaction::withoutActions([&] {
        // The container is one page width per page, with at least one even when empty. Three pages
        // 800 wide give a container 2400 wide.
        container_->setBounds({0, 0, std::max<double>(pages_.size(), 1) * pw, ph});
        glassOverlayContainer_->setFrame(container_->bounds());
        appLayerContainer_->setFrame(container_->bounds());
    });
}

Rect AppKitPagedGridNSView::targetFrame(const Uuid& id) const {
    // A missing or out-of-range target page gives the empty rect.
    if (!tileDragTargetPage_ || *tileDragTargetPage_ < 0 || *tileDragTargetPage_ >= int(pages_.size())) return {};
    const auto order = displayOrder(*tileDragTargetPage_, pages_[*tileDragTargetPage_]);
    // The tile's slot in the target page's display order picks its frame, so a dragged order
    // override is reflected.
    for (std::size_t k = 0; k < order.size(); ++k)
        if (order[k].id == id) return geometry_.tileFrame(int(k), tileMetrics());
    return {};
}

void AppKitPagedGridNSView::showEvent(QShowEvent* event) {
    LayerWidget::showEvent(event);
    viewDidMoveToWindow(true);
    // The screen-change handler is connected once per window handle, not on every show.
    if (QWindow* handle = window()->windowHandle(); handle && handle != watchedWindow_) {
        watchedWindow_ = handle;
        std::weak_ptr<char> weak = alive_;
        connect(handle, &QWindow::screenChanged, this, [this, weak](QScreen* screen) {
            if (weak.expired()) return;
            // Only one pixel-density watch is kept, on the screen the window has just moved to.
            disconnect(screenWatch_);
            if (screen)
                screenWatch_ = connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { followBackingScale(); });
            followBackingScale();
        });
    }
    followBackingScale();
}

void AppKitPagedGridNSView::resizeEvent(QResizeEvent* event) {
    LayerWidget::resizeEvent(event);
    // A resize re-places the pages exactly unless a page drag or swipe owns the container's
    // position.
    if (!isPageDragging_ && !trackpad_.isPageDragging()) positionContainer(false);
}

void AppKitPagedGridNSView::paintEvent(QPaintEvent* event) {
    // There is no event for a change of pixel ratio; a frame drawn at another one catches it.
    if (renderedBackingScale_ && *renderedBackingScale_ != backingScale()) {
        std::weak_ptr<char> weak = alive_;
        // The re-render is posted to the scheduler rather than done inside this paint, and it is
        // skipped if the view is gone by then.
        scheduler_.post([this, weak] {
            if (!weak.expired()) followBackingScale();
        });
    }
    LayerWidget::paintEvent(event);
}

}  // namespace tilio
