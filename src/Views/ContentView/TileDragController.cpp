/*
 * Carries out the grid's editing gestures by driving a TileDragSession and drawing its decisions
 * on the grid's layers. Most entry points push the grid's geometry, pages and modes into the
 * session (configure), let the session act, then copy the session's drag state back into the
 * grid's fields (sync), so the grid draws and hit-tests from what the session decided. The session
 * calls back through the TileDragHost methods here to lay out tiles, move or fly the lifted
 * overlay, highlight drop targets and change pages. Dragging an application into a Dock zone hands
 * the drag to a system drag whose moves and end come back through updateTileDrag and
 * finishAppSystemDrag. The context menu and inline rename also work on the grid: a rename lays a
 * text field over the tile's label and a press monitor commits it.
 */
#include "Views/ContentView/TileDragController.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <filesystem>

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/QtAppSystemDrag.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/Qt/QtLocalEventMonitor.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/X11/X11DesktopQueries.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/Core/DockEdge.hpp"
#include "Views/ContentView/Core/GridContextMenu.hpp"
#include "Views/ContentView/Core/PagedGridTuning.hpp"
#include "Views/ContentView/Core/SearchDragLog.hpp"
#include "Views/ContentView/AppKitTileImageRenderer.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/AppTileHostingView.hpp"
#include "Views/ContentView/DropTargetGlassHostingView.hpp"
#include "Views/ContentView/InlineRenamePressMonitor.hpp"
#include "Views/ContentView/InlineRenameTextField.hpp"
#include "Views/ContentView/SearchFieldGlassBackground.hpp"

namespace tilio {

namespace {

// Returns the layer behind either kind of tile visual: a hosting view's own layer, or the bare
// layer itself.
Layer* layerOf(const AppKitPagedGridNSView::TileVisual& visual) {
    if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&visual)) return (*view)->layer().get();
    return std::get<std::shared_ptr<Layer>>(visual).get();
}

// Asks the application for the current button state rather than reading an event, for use where no
// mouse event is at hand.
bool leftButtonDown() { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

}  // namespace

// Routes each session callback, and the rename's end and rename callbacks, to the grid's callback
// of the same name; when the grid's callback is unset, each becomes a no-op, or answers nullopt
// for those that return a value.
TileDragController::TileDragController(AppKitPagedGridNSView& grid, Scheduler& scheduler)
    : grid_(grid), scheduler_(scheduler), session_(*this, scheduler) {
    TileDragCallbacks c;
    // The grid's callbacks are read when they fire: the panel sets them anew on every update.
    c.onPageChanged = [this](int page) {
        if (grid_.onPageChanged) grid_.onPageChanged(page);
    };
    c.onCreateBoundaryPage = [this](int side) -> std::optional<int> {
        return grid_.onCreateBoundaryPage ? grid_.onCreateBoundaryPage(side) : std::nullopt;
    };
    c.onRemoveBoundaryPage = [this](int page) {
        if (grid_.onRemoveBoundaryPage) grid_.onRemoveBoundaryPage(page);
    };
    c.onReorder = [this](const Uuid& id, int slot) {
        if (grid_.onReorder) grid_.onReorder(id, slot);
    };
    c.onMoveRootItem = [this](const Uuid& id, int page, int slot) {
        if (grid_.onMoveRootItem) grid_.onMoveRootItem(id, page, slot);
    };
    c.onDropRootItem = [this](const Uuid& id, const Uuid& target) {
        if (grid_.onDropRootItem) grid_.onDropRootItem(id, target);
    };
    c.onBeginSearchDrag = [this](const Uuid& id, int slot) -> std::optional<int> {
        return grid_.onBeginSearchDrag ? grid_.onBeginSearchDrag(id, slot) : std::nullopt;
    };
    c.onRootDragStarted = [this](const Uuid& id) {
        if (grid_.onRootDragStarted) grid_.onRootDragStarted(id);
    };
    // The search drag log goes straight to SearchDragLog, not through the grid.
    c.onSearchDragLog = [](const std::string& line) { SearchDragLog::write(line); };
    c.onCancelTileDrag = [this](const Uuid& id, bool handedIn) -> std::optional<TileDragHome> {
        return grid_.onCancelTileDrag ? grid_.onCancelTileDrag(id, handedIn) : std::nullopt;
    };
    // The lambdas capture this; session_ and rename_ are members, so they cannot outlive the
    // controller they call into.
    session_.setCallbacks(std::move(c));
    rename_.onRenameEnded = [this] {
        if (grid_.onRenameEnded) grid_.onRenameEnded();
    };
    rename_.onRenameItem = [this](const Uuid& id, const std::string& name) {
        if (grid_.onRenameItem) grid_.onRenameItem(id, name);
    };
}

// Detaches the overlay from the grid and retires the rename monitor so it stops calling back. An
// open rename field is deleted right away, not through deleteLater.
TileDragController::~TileDragController() {
    *alive_ = false;
    if (overlay_) overlay_->removeFromSuperlayer();
    if (renameMonitor_) renameMonitor_->retire();
    if (renameField_) delete renameField_.data();
}

// Rebuilt on each configure from the grid's page geometry and current tile size, so a change in
// tile metrics reaches the session.
TileDragGeometry TileDragController::dragGeometry() const {
    const AppTileMetrics metrics = grid_.tileMetrics();
    return TileDragGeometry(grid_.geometry_, metrics.tileWidth, metrics.tileHeight);
}

// --- keeping the grid in step --------------------------------------------------------------

void TileDragController::sync() {
    // Each entry point calls this after the session acts, so the grid's layout, hidden state and
    // hit testing read the session's latest decisions.
    grid_.isTileDragging_ = session_.isTileDragging();
    grid_.isFinishingTileDrag_ = session_.isFinishingTileDrag();
    grid_.tileDraggedItem_ = session_.draggedItem();
    grid_.tileDragOriginPage_ = session_.originPage();
    grid_.tileDragTargetPage_ = session_.targetPage();
    grid_.tileDragOriginSlot_ = session_.originSlot();
    grid_.pageOrderOverride_ = session_.pageOrderOverride();
    grid_.pendingDropDraggingID_ = session_.pendingDropID();
    grid_.currentPage_ = session_.currentPage();
}

// setPages also hands over the grid's current page; the session then tracks the page and sync
// copies it back.
void TileDragController::configure() {
    session_.setGeometry(dragGeometry());
    session_.setReorderingEnabled(grid_.isReorderingEnabled_);
    session_.setInSearchMode(grid_.isInSearchMode);
    session_.setPages(grid_.pages_, grid_.currentPage_);
}

void TileDragController::configurationDidFinish() {
    configure();
    // A search hand-in the grid forgot (its press ended) is abandoned here too.
    if (!grid_.pendingSearchDragItem_ && session_.hasPendingSearchDrag()) session_.mouseReleased();
    // The grid's root drag request is passed on every time; whether a drag starts from it is
    // decided in configurationDidFinish, given whether the left button is still down.
    session_.setRootDragStartRequest(grid_.rootDragStartRequest);
    // Kept so a drag started by this configuration can be told apart from one already running.
    const bool wasDragging = session_.isTileDragging();
    session_.configurationDidFinish(leftButtonDown());
    // Only for a drag that began just now: the pending search item is used up, the press item
    // becomes the dragged one, and a hand-in that follows the existing press gets a monitor for
    // its moves and release.
    if (!wasDragging && session_.isTileDragging()) {
        grid_.pendingSearchDragItem_.reset();
        grid_.mouseDownItem_ = session_.draggedItem();
        // value_or keeps a recorded press point and fills in the origin only when none was
        // recorded.
        grid_.mouseDownPoint_ = grid_.mouseDownPoint_.value_or(Point{});
        if (session_.followsHandedInPress()) installRootDragMonitor();
    }
    sync();
}

// --- the drag ---------------------------------------------------------------------------

void TileDragController::beginTileDrag(const LaunchItem& item, Point start, Point current, bool center,
                                       std::optional<Size> offset) {
    // configure runs first, so the session starts from the grid's current geometry and pages.
    configure();
    session_.beginTileDrag(item, start, current, center, offset);
    sync();
}

void TileDragController::updateTileDrag(Point p, bool updatesOverlay) {
    session_.updateTileDrag(p, updatesOverlay);
    sync();
}

// The monitor stops before the drag ends. The grid's hidden state is reapplied after sync, so it
// reads the state of the ended drag.
void TileDragController::finishTileDrag(Point p) {
    rootDragMonitor_.reset();
    session_.finishTileDrag(p);
    sync();
    grid_.applyVisualHiddenState();
}

// Returns the session's answer on whether there was a drag to cancel; the grid's fields are synced
// either way.
bool TileDragController::cancelTileDrag() {
    rootDragMonitor_.reset();
    const bool cancelled = session_.cancelTileDrag();
    sync();
    grid_.applyVisualHiddenState();
    return cancelled;
}

// Places each tile record at its slot in the session's display order for its page. For example, a
// record on page 1 whose id is third in displayOrder(1) gets tileFrame(2, its metrics). A record
// whose page has no order, or whose id is missing from it, gets no index and is hidden without
// being moved.
void TileDragController::applyDragLayout(bool animated) {
    sync();
    const auto& geometry = grid_.geometry_;
    std::vector<std::vector<Uuid>> orders;
    // Gathers the orders of all pages up front, so each record looks up its slot with a linear
    // search in one vector.
    for (int q = 0; q < int(grid_.pages_.size()); ++q) orders.push_back(session_.displayOrder(q));
    LayerTransaction transaction;
    // With animated false, implicit layer animations are off for the whole transaction.
    transaction.setDisableActions(!animated);
    for (auto& record : grid_.tileRecords_) {
        Layer* layer = layerOf(record.visual);
        const int q = record.pageIndex;
        std::optional<int> index;
        if (q >= 0 && q < int(orders.size())) {
            auto it = std::find(orders[q].begin(), orders[q].end(), record.item.id);
            if (it != orders[q].end()) index = int(it - orders[q].begin());
        }
        // A tile the page cannot show now (a full page's last one while another tile comes in) is hidden,
        // never drawn over the tile that takes its slot.
        const bool hidden = !index || session_.isItemHidden(record.item.id) || grid_.visuallyHiddenItemID == record.item.id;
        // Hiding and showing never animate, even when the frames do.
        LayerTransaction::withoutActions([&] { layer->setHidden(hidden); });
        if (index) grid_.setVisual(record.visual, geometry.tileFrame(*index, record.metrics), q, animated);
    }
    grid_.update();
}

// Centres the overlay's size on the point, e.g. a 100×120 overlay at (300, 200) gets origin (250,
// 140). The grid then aligns the result to pixels.
Rect TileDragController::overlayFrame(Point center) const {
    return grid_.pixelAlignedRect(
        {center.x - overlaySize_.width / 2, center.y - overlaySize_.height / 2, overlaySize_.width, overlaySize_.height});
}

// The lifted tile: a folder with its mini icons; held, or settling with or without its name.
Image TileDragController::overlayImage(bool pressed, bool showsLabel) const {
    // Dereferences overlayItem_, so callers must have set it first. A folder takes its children
    // from the grid's map; a folder with no entry, and any other kind, is drawn with none.
    std::vector<LaunchItem> children;
    if (overlayItem_->kind == LaunchItemKind::folder)
        if (auto found = grid_.childrenByFolderID_.find(overlayItem_->id); found != grid_.childrenByFolderID_.end())
            children = found->second;
    return AppKitTileImageRenderer::image(*overlayItem_, children, overlaySize_, grid_.backingScale(),
                                          grid_.tileMetrics(), pressed, pressed || !showsLabel);
}

// Replaces any earlier overlay. The size fixed here from the tile metrics is reused for every
// later frame, image and system drag hot spot. The item is stored before the image is drawn
// because overlayImage reads it, and the first frame is set without animation so the overlay
// appears under the point instead of sliding in.
void TileDragController::createOverlay(const LaunchItem& item, Point center) {
    if (overlay_) overlay_->removeFromSuperlayer();
    const AppTileMetrics metrics = grid_.tileMetrics();
    overlaySize_ = {metrics.tileWidth, metrics.tileHeight};
    overlay_ = Layer::make();
    overlay_->setName("tileDragOverlay");
    overlay_->setActions(AppKitPagedGridNSView::disabledActions());
    overlay_->setContentsScale(grid_.backingScale());
    overlayItem_ = item;
    overlay_->setContents(overlayImage(true, false));
    LayerTransaction::withoutActions([&] { overlay_->setFrame(overlayFrame(center)); });
    grid_.layer().addSublayer(overlay_);
    grid_.update();
}

// A running position animation, such as a flight, is dropped, so the overlay snaps to the finger
// instead of blending toward it.
void TileDragController::moveOverlay(Point center) {
    if (!overlay_) return;
    LayerTransaction::withoutActions([&] {
        overlay_->removeAnimation(LayerKey::position);
        overlay_->setFrame(overlayFrame(center));
    });
    grid_.update();
}

// Redraws the tile as released, then reads the position now on screen from the presentation layer
// before moving the model frame. It animates from that seen point to the new one, so a flight that
// starts mid-animation does not jump. A fade sets the model opacity to 0 and animates from 1 to 0
// over the same duration.
void TileDragController::flyOverlay(Point center, double duration, bool fadesOut, bool showsLabel) {
    if (!overlay_ || !overlayItem_) return;
    overlay_->setContents(overlayImage(false, showsLabel));
    const Point seen = overlay_->presentation().position;
    LayerTransaction::withoutActions([&] { overlay_->setFrame(overlayFrame(center)); });
    overlay_->addAnimation(LayerAnimation::basic(LayerKey::position, seen, overlay_->position(), duration,
                                                 PagedGridMotion::tileMoveCurve),
                           PagedGridMotion::tileReorderAnimationKey);
    if (fadesOut) {
        LayerTransaction::withoutActions([&] { overlay_->setOpacity(0); });
        overlay_->addAnimation(
            LayerAnimation::basic(LayerKey::opacity, 1.0, 0.0, duration, PagedGridMotion::tileMoveCurve), "dropFade");
    }
    grid_.update();
}

// Works with no overlay too: it only clears the item and redraws.
void TileDragController::removeOverlay() {
    if (overlay_) overlay_->removeFromSuperlayer();
    overlay_.reset();
    overlayItem_.reset();
    grid_.update();
}

// Undoes highlightDropTarget, looking only at the current page: a hosting view drops its target
// look, and a bare layer shows again unless the session hides that item. A glass view fades out
// over 0.12 s and is detached when the scheduler fires after the same delay; the lambda holds the
// view so it lives until then.
void TileDragController::removeHighlight() {
    if (!highlightedID_) return;
    for (auto& record : grid_.tileRecords_) {
        if (record.item.id != *highlightedID_ || record.pageIndex != grid_.currentPage_) continue;
        if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&record.visual))
            (*view)->updateDropTarget(false);
        else if (!session_.isItemHidden(record.item.id))
            LayerTransaction::withoutActions([&] { layerOf(record.visual)->setHidden(false); });
        break;
    }
    if (highlightView_) {
        auto view = highlightView_;
        view->updateProgress(0);
        view->layer()->addAnimation(LayerAnimation::basic(LayerKey::opacity, 1.0, 0.0, 0.12, TimingCurve::easeOut()),
                                    "dropTargetOut");
        LayerTransaction::withoutActions([&] { view->layer()->setOpacity(0); });
        std::weak_ptr<bool> alive = alive_;
        scheduler_.postAfter(0.12, [view, alive] { view->layer()->removeFromSuperlayer(); });
    }
    highlightView_.reset();
    highlightedID_.reset();
}

void TileDragController::highlightDropTarget(const std::optional<Uuid>& target) {
    // A repeat call for the same target does nothing, so the per-move calls do not restart the
    // glass animation.
    if (target == highlightedID_) return;
    removeHighlight();
    if (!target) {
        grid_.update();
        return;
    }
    const int page = grid_.currentPage_;
    const auto order = session_.displayOrder(page);
    auto it = std::find(order.begin(), order.end(), *target);
    for (auto& record : grid_.tileRecords_) {
        if (record.item.id != *target || record.pageIndex != page) continue;
        // A record on this page that is missing from the display order gets no highlight, and
        // highlightedID_ stays empty.
        if (it == order.end()) break;
        if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&record.visual)) {
            (*view)->updateDropTarget(true);
        } else {
            // The bare layer is hidden and a glass view stands in at its slot. The frame is offset
            // by page times pageWidth because the glass container spans every page, e.g. page 2
            // with a pageWidth of 800 shifts x by 1600.
            LayerTransaction::withoutActions([&] { layerOf(record.visual)->setHidden(true); });
            const Rect frame = grid_.geometry_.tileFrame(int(it - order.begin()), record.metrics)
                                   .offsetBy(page * grid_.geometry_.pageWidth, 0);
            highlightView_ = std::make_shared<AppDropTargetHostingView>(record.item, frame.size, record.metrics);
            LayerTransaction::withoutActions([&] { highlightView_->layer()->setFrame(frame); });
            grid_.glassOverlayContainer_->addSublayer(highlightView_->layer());
            std::weak_ptr<AppDropTargetHostingView> weak = highlightView_;
            // Full progress comes on a later turn, so the view is attached at its starting
            // progress first; the weak pointer skips a view that was removed in the meantime.
            scheduler_.post([weak] {
                if (auto view = weak.lock()) view->updateProgress(1.0);
            });
        }
        highlightedID_ = target;
        break;
    }
    grid_.update();
}

// Syncs first, so the container moves to the session's current page.
void TileDragController::showCurrentPage(bool animated) {
    sync();
    grid_.positionContainer(animated);
}

// During a drag the session owns the page list, including boundary pages it adds or removes. The
// grid takes that list, rebuilds its layers and containers, and then the tiles are placed at once
// without animation.
void TileDragController::pagesChanged() {
    grid_.pages_ = session_.pages();
    sync();
    grid_.rebuildLayers();
    grid_.layoutContainers();
    applyDragLayout(false);
}

void TileDragController::finishDroppedTile(const Uuid& item, std::optional<Rect> frame, std::optional<int> page) {
    sync();
    for (auto& record : grid_.tileRecords_) {
        if (record.item.id != item) continue;
        // A visual is moved only when both frame and page are given; either way the grid's hidden
        // state is reapplied afterwards.
        if (frame && page) grid_.setVisual(record.visual, *frame, *page, false);
    }
    grid_.applyVisualHiddenState();
    grid_.update();
}

// Records every tile's id, page and current frame before a drop compacts the pages.
// CompactionFrames reduces them relative to the dropped item and the current page, and the result
// is kept on the grid.
void TileDragController::recordCompactionSourceFrames(const Uuid& dropped) {
    std::vector<CompactionFrames::TilePlace> places;
    for (const auto& record : grid_.tileRecords_) places.push_back({record.item.id, record.pageIndex, record.frame});
    grid_.pendingDropCompactionSourceFrames_ =
        CompactionFrames::capture(places, dropped, grid_.currentPage_, grid_.geometry_.pageWidth);
}

// --- hand-ins ---------------------------------------------------------------------------

void TileDragController::beginSearchDrag(const LaunchItem& item, Point start, Point current) {
    // The grid remembers the item and both points only while the session keeps the hand-in
    // pending; configurationDidFinish clears the item once a drag begins from it.
    configure();
    session_.searchResultDragged(item, start, current);
    if (session_.hasPendingSearchDrag()) {
        grid_.pendingSearchDragItem_ = item;
        grid_.pendingSearchDragMouseDownPoint_ = start;
        grid_.pendingSearchDragCurrentPoint_ = current;
    }
}

// Watches mouse moves and releases in the grid's window while a tile drag runs. Returning true
// swallows the event, so the rest of the window sees none of them during the drag. The QPointer
// ends this when the grid is gone.
void TileDragController::installRootDragMonitor() {
    QPointer<AppKitPagedGridNSView> grid(&grid_);
    rootDragMonitor_ = std::make_unique<QtLocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::MouseMove, QEvent::MouseButtonRelease},
        [this, grid](QWidget* target, QEvent* event) {
            // Returning false passes the event on when the grid is gone, the event targets another
            // window, or no drag is running.
            if (!grid || target->window() != grid->window() || !session_.isTileDragging()) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const Point p = qt::fromQt(QPointF(grid->mapFromGlobal(mouse->globalPosition().toPoint())));
            if (event->type() == QEvent::MouseButtonRelease) {
                // A release of another button, or any release during a system drag, is swallowed
                // without finishing; a system drag ends through finishAppSystemDrag.
                if (mouse->button() != Qt::LeftButton || session_.isSystemDrag()) return true;
                finishTileDrag(p);
                return true;
            }
            if (!(mouse->buttons() & Qt::LeftButton) || session_.isSystemDrag()) return true;
            // Each move may first hand the drag to the system; only if it does not does the tile
            // and its overlay follow the finger.
            if (!beginAppSystemDragIfNeeded(p)) updateTileDrag(p, true);
            return true;
        });
}

// --- the Dock ---------------------------------------------------------------------------

QScreen* TileDragController::dockScreenFor(Point p) const {
    // The screen under the point in global coordinates, or the grid's own screen when the point is
    // off every screen.
    const QPoint global = grid_.mapToGlobal(qt::toQt(p).toPoint());
    QScreen* screen = QGuiApplication::screenAt(global);
    return screen ? screen : grid_.screen();
}

bool TileDragController::isInDockZone(Point p) const {
    // False until a desktop query object exists; beginAppSystemDragIfNeeded creates one before its
    // first check.
    if (!desktop_) return false;
    QScreen* screen = dockScreenFor(p);
    if (!screen) return false;
    const Rect frame = qt::fromQt(QRectF(screen->geometry()));
    const QPoint global = grid_.mapToGlobal(qt::toQt(p).toPoint());
    const Point at{double(global.x()), double(global.y())};
    // Away from every edge a Dock can take, the desktop is not asked.
    if (!DockEdgeRules::isInZone(at, frame, DockEdge::left) && !DockEdgeRules::isInZone(at, frame, DockEdge::right) &&
        !DockEdgeRules::isInZone(at, frame, DockEdge::bottom))
        return false;
    const auto docks = desktop_->docks();
    DockDesktopState desktop;
    desktop.dockWindowShown = docks.shown;
    // The panel counts as covering the Docks only when it has a window that the desktop reports as
    // full screen.
    desktop.panelCoversDocks = grid_.window() && desktop_->isFullScreen(std::uint32_t(grid_.window()->winId()));
    if (!docks.struts.empty()) {
        // The struts are in the server's pixels.
        const double ratio = screen->devicePixelRatio();
        const auto scaled = [](const Rect& r, double k) { return Rect{r.minX() * k, r.minY() * k, r.width() * k, r.height() * k}; };
        desktop.strutArea = scaled(X11DesktopQueries::availableArea(scaled(frame, ratio), docks.struts), 1 / ratio);
    }
    desktop.availableArea = qt::fromQt(QRectF(screen->availableGeometry()));
    // The final test checks only the edge that fromDesktop picks from this state, not all three.
    return DockEdgeRules::isInZone(at, frame, DockEdgeRules::fromDesktop(frame, desktop));
}

// Returns true only when this call started a system drag. That needs a dragged application, no
// system drag already running, a point in the Dock zone, and an existing path with an "app" suffix
// in any case. The path is the item's source path, or, if that is empty, its URL's file path.
bool TileDragController::beginAppSystemDragIfNeeded(Point p) {
    const auto& item = session_.draggedItem();
    if (!item || item->kind != LaunchItemKind::application || session_.isSystemDrag() || systemDrag_) return false;
    if (!desktop_) desktop_ = std::make_unique<X11DesktopQueries>();
    if (!isInDockZone(p)) return false;
    std::string path = item->sourcePath;
    if (path.empty()) path = Url::filePath(item->url).value_or(std::filesystem::path()).string();
    const QFileInfo bundle(QString::fromStdString(path));
    if (bundle.suffix().compare("app", Qt::CaseInsensitive) != 0 || !bundle.exists()) return false;

    // From here the system owns the drag: the session and grid are marked, and the session gets
    // one last position without moving the overlay, which is then replaced by a pixmap of the
    // tile.
    session_.setSystemDragActive(true);
    grid_.tileDragUsesSystemDrag_ = true;
    session_.updateTileDrag(p, false);
    const AppTileMetrics metrics = grid_.tileMetrics();
    const QPixmap image = QPixmap::fromImage(
        QtImage::wrap(grid_.applicationTileImage(*item, overlaySize_, metrics, true)).copy());
    removeOverlay();
    QtAppSystemDrag::Environment environment;
    environment.scheduler = &scheduler_;
    X11DesktopQueries* desktop = desktop_.get();
    // During the system drag the desktop is asked for the button state, not Qt.
    environment.isLeftButtonDown = [desktop] { return desktop->isLeftButtonDown(); };
    systemDrag_ = std::make_unique<QtAppSystemDrag>(environment);
    QPointer<AppKitPagedGridNSView> grid(&grid_);
    std::weak_ptr<bool> alive = alive_;
    // Keeps the tile where the finger held it: half the overlay size plus the session's finger
    // offset. For example, a 100×120 tile with an offset of (−10, 5) gives a hot spot of (40, 65).
    const QPoint hotSpot(int(overlaySize_.width / 2 + session_.fingerOffset().width),
                         int(overlaySize_.height / 2 + session_.fingerOffset().height));
    systemDrag_->run(
        &grid_, QString::fromStdString(path), image, hotSpot,
        [this, grid, alive](QPoint global) {
            // Moves or drops that arrive after the grid or the controller is gone are ignored.
            if (!grid || alive.expired()) return;
            updateTileDrag(qt::fromQt(QPointF(grid->mapFromGlobal(global))), false);
        },
        [this, grid, alive](QPoint global) {
            if (!grid || alive.expired()) return;
            finishAppSystemDrag(qt::fromQt(QPointF(grid->mapFromGlobal(global))));
        });
    return true;
}

// Ignored unless a system drag is running. inside says whether the drop point lies in the grid
// widget, and the session also hears whether it is in the Dock zone. Because this runs from the
// system drag's own callback, the drag object is released on a later turn, and only if the
// controller still exists.
void TileDragController::finishAppSystemDrag(Point p) {
    if (!session_.isSystemDrag()) return;
    grid_.tileDragUsesSystemDrag_ = false;
    rootDragMonitor_.reset();
    const bool inside = grid_.rect().contains(qt::toQt(p).toPoint());
    session_.finishSystemDrag(p, inside, isInDockZone(p));
    scheduler_.post([weak = std::weak_ptr<bool>(alive_), this] {
        if (!weak.expired()) systemDrag_.reset();
    });
    sync();
}

// --- context menu and rename ---------------------------------------------------------------

void TileDragController::showContextMenu(Point p) {
    // A right click away from an open rename commits it and shows no menu; a click on or near the
    // field goes on to the menu.
    if (rename_.isOpen() && !renameFieldContains(p)) {
        commitInlineRename();
        return;
    }
    const auto item = grid_.itemAt(p);
    if (!item) return;
    QMenu menu(&grid_);
    for (const auto& entry : GridContextMenu::entries(*item)) {
        // An entry without an action becomes a separator; each real action stores its enum as an
        // int for the switch below.
        if (!entry.action) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(TilioL10n::localizedString(entry.title)));
        action->setData(int(*entry.action));
    }
    QPointer<AppKitPagedGridNSView> grid(&grid_);
    // exec runs a nested event loop, so the grid may be destroyed before it returns; the QPointer
    // check then stops here.
    QAction* chosen = menu.exec(grid_.mapToGlobal(qt::toQt(p).toPoint()));
    if (!chosen || !grid) return;
    switch (GridContextAction(chosen->data().toInt())) {
    case GridContextAction::open: if (grid_.onOpen) grid_.onOpen(*item); break;
    case GridContextAction::reveal: if (grid_.onReveal) grid_.onReveal(*item); break;
    case GridContextAction::rename: beginInlineRename(*item); break;
    case GridContextAction::hide: if (grid_.onHide) grid_.onHide(*item); break;
    case GridContextAction::uninstall: if (grid_.onUninstall) grid_.onUninstall(*item); break;
    case GridContextAction::ungroupFolder: if (grid_.onUngroupFolder) grid_.onUngroupFolder(item->id); break;
    }
}

InlineRenameTextField* TileDragController::renameField() const { return renameField_.data(); }

// Does nothing for an item without a tile record. Otherwise any earlier rename is closed and
// forgotten before this one begins.
void TileDragController::beginInlineRename(const LaunchItem& item) {
    const AppKitPagedGridNSView::TileRecord* record = nullptr;
    for (const auto& r : grid_.tileRecords_)
        if (r.item.id == item.id) {
            record = &r;
            break;
        }
    if (!record) return;
    finishInlineRename();
    rename_.begin(item.id);
    // The tile is drawn without its label while the field stands in for it: a folder tile
    // redraws itself, an application tile's picture is covered by a live tile made for the rename.
    if (auto* view = std::get_if<std::shared_ptr<AppTileHostingView>>(&record->visual)) {
        renameView_ = *view;
    } else {
        renameView_ = std::make_shared<AppTileHostingView>(item, std::vector<LaunchItem>{}, record->frame.size,
                                                           record->metrics);
        renameView_->model().onRenameItem = [](const Uuid&, const std::string&) {};
        renameView_->setRenderScale(grid_.backingScale());
        renameHiddenLayer_ = std::get<std::shared_ptr<Layer>>(record->visual);
        LayerTransaction::withoutActions([&] {
            // Offset by page times pageWidth because the container holds every page side by side.
            renameView_->layer()->setFrame(record->frame.offsetBy(record->pageIndex * grid_.geometry_.pageWidth, 0));
            renameView_->layer()->setActions(AppKitPagedGridNSView::disabledActions());
            renameHiddenLayer_->setHidden(true);
        });
        grid_.container_->addSublayer(renameView_->layer());
    }
    renameView_->model().setRenaming(true);
    // The field takes the label's place, in the widget's coordinates of the page shown.
    AppTile tile;
    tile.item = item;
    tile.metrics = record->metrics;
    // The field lives in widget coordinates of the page shown, so the offset is counted from the
    // current page; for example, a tile on page 3 while page 2 is shown moves one page width
    // right.
    const Rect frame = record->frame.offsetBy((record->pageIndex - grid_.currentPage_) * grid_.geometry_.pageWidth, 0);
    auto* field = new InlineRenameTextField(&grid_, &scheduler_);
    field->setGeometry(qt::toQt(tile.renameEditorFrame(frame)).toAlignedRect());
    field->setTextMargins(7, 0, 7, 0);
    SearchFieldGlassBackground::apply(field);
    const std::string name = item.customDisplayName.value_or(item.displayName);
    // The draft is shared between the edit and commit callbacks, so a commit sends the latest
    // typed text.
    auto draft = std::make_shared<QString>(QString::fromStdString(name));
    field->update(
        *draft, [draft](const QString& text) { *draft = text; },
        [this, draft] {
            // The field closes without forgetting the rename, so rename_ still holds the item when
            // the commit is reported.
            closeRenameField(false);
            rename_.fieldCommitted(draft->toStdString());
        },
        [this] {
            closeRenameField(false);
            rename_.fieldCancelled();
        });
    renameField_ = field;
    field->show();
    field->focusWhenReady();
    // A press anywhere else in the grid commits and goes no further: it neither opens, closes
    // nor shows a menu. One outside the grid (the search field, the gear, a page dot) commits and
    // goes on. The panel hiding or losing the keyboard commits too.
    AppKitPagedGridNSView* grid = &grid_;
    renameMonitor_ = new InlineRenamePressMonitor(
        grid_, *field, [this] { commitInlineRename(); },
        [grid](QWidget* target, QPoint) { return target != grid && !grid->isAncestorOf(target); });
}

bool TileDragController::hidesForRename(const Uuid& itemID) const {
    // True only for a rename that hid a bare layer, which is an application tile, and only for
    // that item.
    return renameHiddenLayer_ && rename_.itemID() == itemID;
}

bool TileDragController::renameFieldContains(Point p) const {
    if (!renameField_) return false;
    // Widens the field by 7 on each side and 4 above and below, so a press just beside it still
    // counts as on the field.
    return renameField_->geometry().adjusted(-7, -4, 7, 4).contains(qt::toQt(p).toPoint());
}

void TileDragController::commitInlineRename() {
    // Does nothing without both an open field and an open rename. The text is read before closing,
    // because closing clears the pointer.
    if (!renameField_ || !rename_.isOpen()) return;
    rename_.requestCommit();
    const std::string text = renameField_->text().toStdString();
    closeRenameField(false);
    rename_.fieldCommitted(text);
}

void TileDragController::closeRenameField(bool forgetRename) {
    // The monitor may be the caller: it stops calling back now and goes once its event is
    // handled, so it never calls into a controller that is gone by then.
    if (renameMonitor_) renameMonitor_->retire();
    renameMonitor_.clear();
    if (renameView_) {
        renameView_->model().setRenaming(false);
        LayerTransaction::withoutActions([&] {
            if (renameHiddenLayer_) {
                renameView_->layer()->removeFromSuperlayer();
                renameHiddenLayer_->setHidden(false);
            }
        });
        renameView_.reset();
        renameHiddenLayer_.reset();
    }
    if (renameField_) {
        renameField_->hide();
        // deleteLater, because the commit and cancel callbacks reach here from inside the field
        // itself.
        renameField_->deleteLater();
        renameField_.clear();
    }
    // Only forgetRename ends the rename here; the commit and cancel paths leave that to
    // fieldCommitted and fieldCancelled.
    if (forgetRename) rename_.finish();
    grid_.update();
}

void TileDragController::finishInlineRename() { closeRenameField(true); }

// Closes any rename and stops the monitor. The session is reset only while a drag or external drop
// is in progress, and the overlay is removed last.
void TileDragController::tearDown() {
    finishInlineRename();
    rootDragMonitor_.reset();
    if (session_.isTileDragging() || session_.isCompletingExternalDrop()) session_.resetTileDragState();
    removeOverlay();
}

}  // namespace tilio
