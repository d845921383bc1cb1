/*
 * Builds and updates the layer tree of the paged grid. rebuildLayers drops every layer and record
 * and makes one empty page layer per page. renderPage fills a page with tiles on demand: folders
 * become hosting views on the container, apps become image layers in the page layer. Each tile is
 * kept in tileRecords_ with its item, page, frame, metrics and visual. The current page is
 * rendered at once and its neighbours a little later through a cancellable scheduled task. Later
 * passes move or redraw recorded tiles in place, setVisual places or animates one tile, and
 * visibility follows isVisualHidden.
 */
#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/TilePainter.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/AppKitTileImageRenderer.hpp"
#include "Views/ContentView/Core/AppTileHitShape.hpp"
#include "Views/ContentView/Core/TileImageKey.hpp"
#include "Views/ContentView/TileDragController.hpp"

namespace tilio {

namespace {
void setLayerFrame(Layer& layer, const Rect& frame) { layer.setFrame(frame); }
}  // namespace

Image AppKitPagedGridNSView::applicationTileImage(const LaunchItem& item, Size size, const AppTileMetrics& metrics,
                                                  bool pressed) const {
    return AppKitTileImageRenderer::image(item, {}, size, backingScale(), metrics, pressed, false);
}

void AppKitPagedGridNSView::rebuildLayers() {
    LayerTransaction transaction;
    // Actions are disabled for the whole rebuild so that no layer animates into place.
    transaction.setDisableActions(true);
    // An open rename is ended first, since the layers of its tile are about to go.
    finishInlineRename();
    // A pending nearby-page render would otherwise fill layers that are about to be removed.
    nearbyPageRenderWorkItem_.cancel();
    nearbyPageRenderWorkItem_ = {};
    for (auto& page : pageLayers_) page->removeFromSuperlayer();
    for (auto& view : folderTileViews_) view->layer()->removeFromSuperlayer();
    pageLayers_.clear();
    folderTileViews_.clear();
    tileRecords_.clear();
    renderedPageIndexes_.clear();
    removeSelectionHighlight(false);
    layoutContainers();
    const double pw = geometry_.pageWidth, ph = geometry_.pageHeight;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        auto page = Layer::make();
        page->setName("page");
        page->setAnchorPoint({0, 0});
        // Page p sits at x = p times the page width in the container; with width 800, page 2
        // starts at x 1600.
        page->setFrame({double(p) * pw, 0, pw, ph});
        page->setMasksToBounds(true);
        page->setActions(disabledActions());
        page->setGeometryFlipped(true);
        appLayerContainer_->addSublayer(page);
        pageLayers_.push_back(std::move(page));
    }
    // renderedPageIndexes_ was just cleared, so the current page is rendered whenever it has a
    // page layer; the other pages wait for scheduling.
    if (currentPage_ < int(pages_.size()) && !renderedPageIndexes_.count(currentPage_) &&
        currentPage_ < int(pageLayers_.size()))
        renderPage(currentPage_);
    // This records the scale at which the tile contents were drawn.
    renderedBackingScale_ = backingScale();
    scheduleNearbyPageRendering();
}

void AppKitPagedGridNSView::renderPage(int pageIndex) {
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    const AppTileMetrics m = tileMetrics();
    Layer& pageLayer = *pageLayers_[std::size_t(pageIndex)];
    const auto& items = pages_[std::size_t(pageIndex)];
    const double scale = backingScale();
    std::vector<AppKitTileImageRenderer::Tile> pictures;
    // All app tile images of the page are prepared in one batch before any layer is made; folders
    // are left out because they are hosting views, not images.
    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].kind != LaunchItemKind::folder) pictures.push_back({&items[k], geometry_.tileFrame(int(k), m).size});
    AppKitTileImageRenderer::prepare(pictures, scale, m);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const LaunchItem& item = items[k];
        const Rect frame = geometry_.tileFrame(int(k), m);
        TileVisual visual;
        if (item.kind == LaunchItemKind::folder) {
            // A folder with no entry in childrenByFolderID_ is built with no children.
            auto children = childrenByFolderID_.find(item.id);
            auto view = std::make_shared<AppTileHostingView>(
                item, children == childrenByFolderID_.end() ? std::vector<LaunchItem>{} : children->second,
                frame.size, m);
            view->setRenderScale(scale);
            std::weak_ptr<char> weak = alive_;
            // Both rename callbacks hold a weak copy of alive_ and do nothing once the view is
            // gone. Each ends the inline rename before passing the event on.
            view->model().onRenameItem = [this, weak](const Uuid& id, const std::string& name) {
                if (weak.expired()) return;
                finishInlineRename();
                if (onRenameItem) onRenameItem(id, name);
            };
            view->model().onRenameEnded = [this, weak] {
                if (weak.expired()) return;
                finishInlineRename();
                if (onRenameEnded) onRenameEnded();
            };
            // Folder views sit on the shared container, so their frame is shifted by the page's x;
            // on page 1 with width 800, x grows by 800.
            setLayerFrame(*view->layer(), frame.offsetBy(pageIndex * geometry_.pageWidth, 0));
            view->layer()->setActions(disabledActions());
            view->layer()->setHidden(isVisualHidden(item));
            container_->addSublayer(view->layer());
            folderTileViews_.push_back(view);
            visual = view;
        } else {
            auto tile = Layer::make();
            tile->setName("tile");
            // App tiles sit inside their page layer, so they need no page offset, only the
            // mirrored frame.
            setLayerFrame(*tile, mirroredPageFrame(frame, geometry_.pageHeight));
            tile->setContentsScale(scale);
            tile->setContents(applicationTileImage(item, frame.size, m, false));
            tile->setActions(disabledActions());
            tile->setHidden(isVisualHidden(item));
            pageLayer.addSublayer(tile);
            visual = tile;
        }
        // A record's position in tileRecords_ is the tileIndex that compaction plans refer to.
        tileRecords_.push_back({item, pageIndex, frame, m, std::move(visual)});
    }
    renderedPageIndexes_.insert(pageIndex);
}

// With refresh set, each tile takes the new metrics and app images are redrawn at the current
// scale; without it, each tile keeps its metrics and contents and only moves.
void AppKitPagedGridNSView::relayoutLayersPreservingContents(bool refresh) {
    LayerTransaction transaction;
    transaction.setDisableActions(true);
    layoutContainers();
    const double pw = geometry_.pageWidth, ph = geometry_.pageHeight;
    for (std::size_t p = 0; p < pageLayers_.size(); ++p) pageLayers_[p]->setFrame({double(p) * pw, 0, pw, ph});
    const AppTileMetrics m = tileMetrics();
    const double scale = backingScale();
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        // Slots follow the display order, so during a drag the dragged tile and the override order
        // decide where tiles go.
        const auto order = displayOrder(int(p), pages_[p]);
        for (std::size_t k = 0; k < order.size(); ++k) {
            auto record = std::find_if(tileRecords_.begin(), tileRecords_.end(), [&](const TileRecord& r) {
                return r.pageIndex == int(p) && r.item.id == order[k].id;
            });
            // Tiles on pages that are not rendered yet have no record and are skipped.
            if (record == tileRecords_.end()) continue;
            if (refresh) record->metrics = m;
            // The slot k comes from the display order, not from the page's own item order.
            record->frame = geometry_.tileFrame(int(k), record->metrics);
            if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&record->visual)) {
                (*view)->model().setSize(record->frame.size);
                (*view)->model().setMetrics(record->metrics);
                setLayerFrame(*(*view)->layer(), record->frame.offsetBy(double(p) * pw, 0));
            } else {
                Layer& tile = *std::get<std::shared_ptr<Layer>>(record->visual);
                if (refresh) {
                    tile.setContentsScale(scale);
                    tile.setContents(applicationTileImage(order[k], record->frame.size, m, false));
                }
                setLayerFrame(tile, mirroredPageFrame(record->frame, ph));
            }
        }
    }
    if (refresh) renderedBackingScale_ = scale;
}

void AppKitPagedGridNSView::scheduleNearbyPageRendering() {
    // Any earlier scheduled render is cancelled, so only the neighbours of the latest page are
    // queued.
    nearbyPageRenderWorkItem_.cancel();
    nearbyPageRenderWorkItem_ = {};
    // With no window, or with a single page, nothing is rendered ahead.
    if (!hasWindow_ || pages_.size() <= 1) return;
    std::vector<int> candidates;
    for (int page : {currentPage_ - 1, currentPage_ + 1})
        if (page >= 0 && page < int(pages_.size()) && !renderedPageIndexes_.count(page)) candidates.push_back(page);
    if (candidates.empty()) return;
    std::weak_ptr<char> weak = alive_;
    nearbyPageRenderWorkItem_ =
        scheduler_.postAfter(PagedGridMotion::nearbyPageRenderDelay, [this, weak, candidates] {
            // The task does nothing while a tile drag or a drop is under way; those pages wait for
            // the next scheduling.
            if (weak.expired() || isTileDragging_ || pendingDropDraggingID_) return;
            for (int page : candidates)
                if (page < int(pages_.size()) && !renderedPageIndexes_.count(page) && page < int(pageLayers_.size()))
                    renderPage(page);
            update();
        });
}

void AppKitPagedGridNSView::rerenderRenderedLayerContents() {
    // This is skipped during a drag or a pending drop, and the recorded scale then keeps its old
    // value.
    if (isTileDragging_ || pendingDropDraggingID_) return;
    const double scale = backingScale();
    LayerTransaction::withoutActions([&] {
        // Only app image layers are redrawn; folder hosting views are left as they are.
        for (auto& record : tileRecords_)
            if (auto* tile = std::get_if<std::shared_ptr<Layer>>(&record.visual)) {
                (*tile)->setContentsScale(scale);
                (*tile)->setContents(applicationTileImage(record.item, record.frame.size, record.metrics, false));
            }
    });
    renderedBackingScale_ = scale;
}

void AppKitPagedGridNSView::setVisual(const TileVisual& visual, const Rect& frame, int pageIndex, bool animated) {
    Layer* layer = nullptr;
    Rect target;
    if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&visual)) {
        layer = (*view)->layer().get();
        // Folder views live on the container, so the page's x is added to the frame.
        target = frame.offsetBy(pageIndex * geometry_.pageWidth, 0);
    } else {
        layer = std::get<std::shared_ptr<Layer>>(visual).get();
        // App tiles live in their page layer and take the mirrored frame.
        target = mirroredPageFrame(frame, geometry_.pageHeight);
    }
    if (!animated) {
        LayerTransaction::withoutActions([&] { layer->setFrame(target); });
        return;
    }
    // Continue from where the tile is seen, never from where it was headed.
    const Point seen = layer->presentation().position;
    // The frame is set first with no action, so the layer already holds its target. The animation
    // then runs from the seen position to it. Example: a tile seen at (100, 50) mid-move and now
    // placed at (200, 50) animates from (100, 50), not from its earlier target.
    LayerTransaction::withoutActions([&] { layer->setFrame(target); });
    const Point now = layer->position();
    // A tile that is already seen at its place gets no animation.
    if (!(now == seen))
        layer->addAnimation(LayerAnimation::basic(LayerKey::position, seen, now, tuning.tileReorderAnimationDuration,
                                                  PagedGridMotion::tileMoveCurve),
                            PagedGridMotion::tileReorderAnimationKey);
}

bool AppKitPagedGridNSView::isVisualHidden(const LaunchItem& item) const {
    // A tile is hidden when it is the dragged tile, the item hidden by visuallyHiddenItemID, the
    // tile of a pending drop, or one the editing controller hides for a rename.
    return (tileDraggedItem_ && tileDraggedItem_->id == item.id) || (visuallyHiddenItemID == item.id) ||
           pendingDropDraggingID_ == item.id || (editing_ && editing_->hidesForRename(item.id));
}

void AppKitPagedGridNSView::applyVisualHiddenState() {
    LayerTransaction::withoutActions([&] {
        for (const auto& record : tileRecords_) {
            const bool hidden = isVisualHidden(record.item);
            if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&record.visual))
                (*view)->layer()->setHidden(hidden);
            else
                std::get<std::shared_ptr<Layer>>(record.visual)->setHidden(hidden);
        }
    });
}

std::vector<LaunchItem> AppKitPagedGridNSView::displayOrder(int pageIndex, const std::vector<LaunchItem>& items) const {
    // Without a drag, the page keeps its own order.
    if (!tileDraggedItem_) return items;
    auto withoutDragged = [&] {
        std::vector<LaunchItem> rest;
        for (const auto& item : items)
            if (!(item == *tileDraggedItem_)) rest.push_back(item);
        return rest;
    };
    // Pages other than the drag target, or a drag with no override, only lose the dragged tile.
    if (tileDragTargetPage_ != pageIndex || !pageOrderOverride_) return withoutDragged();
    std::vector<LaunchItem> ordered;
    for (const Uuid& id : *pageOrderOverride_) {
        if (id == tileDraggedItem_->id) {
            ordered.push_back(*tileDraggedItem_);
            continue;
        }
        auto it = std::find_if(items.begin(), items.end(), [&](const LaunchItem& item) { return item.id == id; });
        // An override id that is missing from the page makes the whole override unusable. Example:
        // items A, B, C with B dragged and override C, B, A give C, B, A; an override that names D
        // gives A, C.
        if (it == items.end()) return withoutDragged();
        ordered.push_back(*it);
    }
    return ordered;
}

bool AppKitPagedGridNSView::tileContentContains(const TileRecord& record, Point point) const {
    const AppTileMetrics& m = record.metrics;
    // The frame is passed with the icon size, the label spacing, the label's line height and the
    // name's measured text width to the shared hit test.
    return tilio::tileContentContains(record.frame, m.iconSize, m.labelSpacing, TilePainter::lineHeight(m.labelFontSize),
                                      TilePainter::textWidth(tileName(record.item), m.labelFontSize), point);
}

}  // namespace tilio
