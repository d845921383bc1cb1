/*
 * Runs a tile drag on the paged grid from pickup to drop. It holds the pages snapshot, the dragged
 * item and an override order for the target page that the host lays out. On each pointer position
 * it looks for a drop target, then an insertion slot, and it turns pages at the edges, adding
 * empty boundary pages when needed. Search results and root drag requests are handed in and
 * started later, from configurationDidFinish, once their item is on a page. A drop or cancel
 * leaves a pending state while the overlay flies. A scheduled task then finishes it, guarded by
 * alive_ so that it does nothing once the session is destroyed.
 */
#include "Views/ContentView/Core/TileDragSession.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Views/ContentView/Core/InsertionSlot.hpp"

namespace tilio {

namespace {

std::optional<int> indexOf(const std::vector<Uuid>& ids, const Uuid& id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<int>(it - ids.begin());
}

// "nil" stands for no page in the search-drag log lines.
std::string pageText(std::optional<int> page) { return page ? std::to_string(*page) : "nil"; }

}  // namespace

TileDragSession::TileDragSession(TileDragHost& host, Scheduler& scheduler) : host_(host), scheduler_(scheduler) {}

TileDragSession::~TileDragSession() {
    *alive_ = false;
    replayTimer_.cancel();
    pendingDropFinish_.cancel();
}

// --- pages -------------------------------------------------------------------------------

std::vector<Uuid> TileDragSession::pageIDs(int page) const {
    std::vector<Uuid> ids;
    // An out-of-range page gives an empty list rather than an error, so callers can pass indexes
    // that are stale or clamped.
    if (page < 0 || page >= static_cast<int>(pages_.size())) return ids;
    ids.reserve(pages_[page].size());
    for (const auto& item : pages_[page]) ids.push_back(item.id);
    return ids;
}

const LaunchItem* TileDragSession::itemOnPage(int page, const Uuid& id) const {
    if (page < 0 || page >= static_cast<int>(pages_.size())) return nullptr;
    for (const auto& item : pages_[page])
        if (item.id == id) return &item;
    return nullptr;
}

std::vector<Uuid> TileDragSession::displayOrder(int page) const {
    std::optional<Uuid> dragged;
    if (draggedItem_) dragged = draggedItem_->id;
    // The override goes in only as a pointer, which is null when there is no live order.
    return InsertionSlot::displayOrder(page, pageIDs(page), dragged, targetPage_, override_ ? &*override_ : nullptr);
}

bool TileDragSession::isItemHidden(const Uuid& id) const {
    // The tile also stays hidden after release until finishPendingDrop clears pendingDropID_.
    return (draggedItem_ && draggedItem_->id == id) || pendingDropID_ == id;
}

void TileDragSession::setPages(SharedLaunchPages pages, int currentPage) {
    pages_ = std::move(pages);
    currentPage_ = currentPage;
    // A tile on its way home keeps its place open on the pages that arrive meanwhile.
    if (returningHome_ && draggedItem_ && targetPage_) {
        auto ids = pageIDs(*targetPage_);
        if (indexOf(ids, draggedItem_->id)) override_ = std::move(ids);
        else override_.reset();
    }
    // New pages are laid out at once, without animation, while a tile is carried.
    if (draggedItem_) host_.applyDragLayout(false);
}

void TileDragSession::configurationDidFinish(bool mouseButtonDown) {
    // The hand-in is flushed first; if it starts a drag, the root drag request below sees
    // isTileDragging_ and waits.
    flushPendingSearchDragIfNeeded();
    startRootDragIfNeeded(mouseButtonDown);
}

// --- the drag ----------------------------------------------------------------------------

bool TileDragSession::beginTileDrag(const LaunchItem& item, Point startPoint, Point currentPoint,
                                    bool centerOverlayOnPointer, std::optional<Size> fingerOffsetOverride) {
    // Refused while a drop or return is still finishing, while another drag runs, or when
    // reordering is off.
    if (isFinishingTileDrag_ || isTileDragging_ || !reorderingEnabled_) return false;
    if (!itemOnPage(currentPage_, item.id)) return false;
    const auto origin = indexOf(pageIDs(currentPage_), item.id);
    // The origin slot is the item's index in the current page's stored order.
    if (!origin) return false;

    isTileDragging_ = true;
    draggedItem_ = item;
    originPage_ = targetPage_ = currentPage_;
    originSlot_ = origin;
    rowAnchor_ = InsertionSlot::RowAnchor{*origin, startPoint};
    previousPoint_ = startPoint;
    lastPoint_.reset();
    // The override starts as the page's own order, so no tile moves until a slot is found.
    override_ = pageIDs(currentPage_);
    dropTargetID_.reset();
    enteredTargetID_.reset();
    enteredDirection_.reset();
    edge_.reset();
    systemDrag_ = false;
    handedIn_ = false;
    boundaryPages_.clear();

    const Point center = geometry_.slotCenter(*origin);
    // An explicit offset wins, then centring on the pointer; otherwise the grab point is kept. For
    // example, a press at (130, 200) on a slot centred at (120, 210) gives (10, −10).
    if (fingerOffsetOverride)
        fingerOffset_ = *fingerOffsetOverride;
    else if (centerOverlayOnPointer)
        fingerOffset_ = {};
    else
        fingerOffset_ = {startPoint.x - center.x, startPoint.y - center.y};

    host_.applyDragLayout(false);
    host_.createOverlay(item, {currentPoint.x - fingerOffset_.width, currentPoint.y - fingerOffset_.height});
    startReplayTimer();
    // An immediate update lays out for currentPoint without waiting for the next move.
    updateTileDrag(currentPoint, true);
    return true;
}

void TileDragSession::updateTileDrag(Point p, bool updatesOverlay) {
    // A cancelled carry on its way home follows the pointer no more.
    if (!draggedItem_ || returningHome_) return;
    // On the first update there is no earlier point, so p stands in for it and the entry direction
    // sees no motion.
    const Point previous = previousPoint_.value_or(p);
    lastPoint_ = p;
    const Point overlayCenter{p.x - fingerOffset_.width, p.y - fingerOffset_.height};
    if (updatesOverlay) host_.moveOverlay(overlayCenter);
    // The Dock lies inside the full-screen grid: a system drag turns no pages.
    if (!systemDrag_) updateEdgeTurn(overlayCenter.x);
    // An edge turn calls into the host and the callbacks, which may end the drag, so the item is
    // checked again.
    if (!draggedItem_) return;
    if (pages_.empty()) {
        previousPoint_ = p;
        return;
    }
    // A target page left out of range is clamped; for example, with 3 pages a target of 5 becomes
    // 2, and the old page's live order is left first.
    const int target = std::clamp(targetPage_.value_or(currentPage_), 0, static_cast<int>(pages_.size()) - 1);
    if (targetPage_ && *targetPage_ != target) leaveTargetPage();
    targetPage_ = target;
    const Uuid dragged = draggedItem_->id;
    const auto order = displayOrder(target);

    const auto hit =
        DropTargetSearch::find(geometry_, p, order, dragged, draggedItem_->kind == LaunchItemKind::folder);
    std::optional<Uuid> hitID;
    if (hit) hitID = hit->id;
    // The host is told only when the hit changes, not on every move.
    if (hitID != dropTargetID_) {
        dropTargetID_ = hitID;
        host_.highlightDropTarget(hitID);
    }
    if (hit) {
        // The entry direction is taken once, when a new target is entered, from the previous point
        // to this one.
        if (enteredTargetID_ != hit->id) {
            enteredDirection_ = DropTargetSearch::entryDirection(hit->rect, previous, p);
            enteredTargetID_ = hit->id;
        }
        previousPoint_ = p;
        return;
    }

    // The row anchor from the pickup applies only on the origin page.
    const auto anchor = target == originPage_ ? rowAnchor_ : std::nullopt;
    const auto slot = InsertionSlot::slot(geometry_, p, anchor, order, dragged);
    if (!slot) {
        previousPoint_ = p;
        return;
    }
    // If the slot would land on the tile just entered as a drop target, reordering waits until
    // passThroughAllowsReorder allows it for the way the pointer moves through that tile's drop
    // square.
    if (*slot < static_cast<int>(order.size()) && order[*slot] != dragged && order[*slot] == enteredTargetID_ &&
        !DropTargetSearch::passThroughAllowsReorder(enteredDirection_, geometry_.dropSquare(*slot), p)) {
        previousPoint_ = p;
        return;
    }
    enteredTargetID_.reset();
    enteredDirection_.reset();
    auto updated = InsertionSlot::pageOrderOverride(pageIDs(target), dragged, *slot, geometry_.capacity());
    // The layout is animated only when the order really changes, so repeated replays of one point
    // do no work.
    const bool changed = !override_ || *override_ != updated;
    override_ = std::move(updated);
    if (changed) host_.applyDragLayout(true);
    previousPoint_ = p;
}

// --- edge page turns ---------------------------------------------------------------------

void TileDragSession::updateEdgeTurn(double overlayCenterX) {
    if (pages_.empty()) return;
    const double now = scheduler_.clock().now();
    const auto due = edge_.update(overlayCenterX, geometry_.pageWidth, now);
    if (!due) return;
    // The due step is added to the current page; a result past either end needs a new boundary
    // page first.
    int target = currentPage_ + *due;
    if (target < 0 || target >= static_cast<int>(pages_.size())) {
        const auto created = createBoundaryPage(*due);
        if (!created) return;
        target = *created;
    }
    // A turn is recorded only after it succeeds, so a refused boundary page does not reset the
    // dwell.
    edge_.recordTurn(now);
    leaveTargetPage();
    targetPage_ = target;
    currentPage_ = target;
    host_.applyDragLayout(true);
    if (callbacks_.onPageChanged) callbacks_.onPageChanged(target);
    host_.showCurrentPage(true);
}

// The live order belongs to the page the tile was over: the page turned to shows its own
// tiles, closed up, until the pointer gives a slot there, and a release before that takes
// the slot under the pointer rather than the slot the other page gave.
void TileDragSession::leaveTargetPage() {
    override_.reset();
    enteredTargetID_.reset();
    enteredDirection_.reset();
}

std::optional<int> TileDragSession::createBoundaryPage(int edgeSide) {
    if (pages_.empty()) return std::nullopt;
    const auto& edgePage = edgeSide < 0 ? pages_.front() : pages_.back();
    const auto index =
        DragEdgeDwell::boundaryPageIndex(edgeSide, static_cast<int>(pages_.size()), !edgePage.empty());
    // boundaryPageIndex decides from the side, the page count and whether the end page holds
    // items; the callback can still refuse.
    if (!index || !callbacks_.onCreateBoundaryPage) return std::nullopt;
    if (!callbacks_.onCreateBoundaryPage(edgeSide)) return std::nullopt;
    if (edgeSide < 0) {
        // Inserting at the front shifts every stored page index up by one, including the boundary
        // pages recorded earlier.
        pages_.edit([](auto& pages) { pages.insert(pages.begin(), std::vector<LaunchItem>{}); });
        if (originPage_) ++*originPage_;
        if (targetPage_) ++*targetPage_;
        ++currentPage_;
        for (auto& page : boundaryPages_) ++page.index;
    } else {
        pages_.edit([](auto& pages) { pages.emplace_back(); });
    }
    boundaryPages_.push_back({edgeSide, *index});
    host_.pagesChanged();
    host_.showCurrentPage(false);
    return index;
}

void TileDragSession::removeUnusedBoundaryPages(std::optional<int> usedPage) {
    // Highest index first, so the indexes still to go stay valid.
    std::sort(boundaryPages_.begin(), boundaryPages_.end(),
              [](const BoundaryPage& a, const BoundaryPage& b) { return a.index > b.index; });
    // The list is moved out and cleared, so each recorded page is tried once; pages that are out
    // of range or now hold items are forgotten rather than removed.
    auto pages = std::move(boundaryPages_);
    boundaryPages_.clear();
    bool changed = false;
    for (const auto& page : pages) {
        if (page.index == usedPage) continue;
        if (page.index < 0 || page.index >= static_cast<int>(pages_.size()) || !pages_[page.index].empty()) continue;
        pages_.edit([&](auto& pages) { pages.erase(pages.begin() + page.index); });
        // The current page steps back when it lay after the removed page or would now be past the
        // end; for example, with pages 0 to 3 and page 3 current, removing page 3 makes page 2
        // current.
        if (currentPage_ > page.index || currentPage_ >= static_cast<int>(pages_.size()))
            currentPage_ = std::max(0, currentPage_ - 1);
        if (originPage_ && *originPage_ > page.index) --*originPage_;
        if (targetPage_ && *targetPage_ > page.index) --*targetPage_;
        if (pendingDropPage_ && *pendingDropPage_ > page.index) --*pendingDropPage_;
        changed = true;
        if (callbacks_.onRemoveBoundaryPage) callbacks_.onRemoveBoundaryPage(page.index);
    }
    if (changed) {
        host_.pagesChanged();
        host_.showCurrentPage(false);
    }
}

void TileDragSession::startReplayTimer() {
    replayTimer_.cancel();
    std::weak_ptr<bool> alive = alive_;
    // Replaying the last point on a timer lets edge dwell and slot choice go on while the pointer
    // is still.
    replayTimer_ = scheduler_.postRepeating(DragEdgeDwell::replayInterval, [this, alive] {
        auto lock = alive.lock();
        if (!lock || !*lock || !isTileDragging_ || !lastPoint_) return;
        updateTileDrag(*lastPoint_, true);
    });
}

void TileDragSession::stopReplayTimer() {
    replayTimer_.cancel();
}

// --- the drop ----------------------------------------------------------------------------

void TileDragSession::finishTileDrag(Point p) {
    // A tile already flying home ignores the release.
    if (returningHome_) return;
    if (!draggedItem_) {
        resetTileDragState();
        return;
    }
    // Set before the final update, so beginTileDrag refuses while the drop finishes.
    isFinishingTileDrag_ = true;
    updateTileDrag(p, true);
    // The final update can turn a page, and callbacks there may end the drag.
    if (!draggedItem_) return;

    const Uuid dragged = draggedItem_->id;
    // A page that has given no slot yet takes the tile where the pointer is.
    if (!dropTargetID_ && targetPage_ && *targetPage_ < static_cast<int>(pages_.size()) &&
        !(override_ && indexOf(*override_, dragged))) {
        const auto slot = InsertionSlot::slot(geometry_, p, std::nullopt, displayOrder(*targetPage_), dragged);
        override_ = InsertionSlot::pageOrderOverride(pageIDs(*targetPage_), dragged, slot.value_or(0),
                                                     geometry_.capacity());
        host_.applyDragLayout(true);
    }

    const auto target = dropTargetID_;
    const auto targetPage = targetPage_;
    const auto originPage = originPage_;
    // Copies are taken because handOff clears all of these fields.
    const auto override = override_;

    std::optional<Rect> finalFrame;
    std::optional<int> finalPage;
    // The landing frame is the drop target's slot in the display order, else the dragged item's
    // slot in the override; with neither, the tile does not fly.
    if (targetPage && *targetPage >= 0 && *targetPage < static_cast<int>(pages_.size())) {
        const auto order = displayOrder(*targetPage);
        std::optional<int> index;
        if (target) index = indexOf(order, *target);
        if (!index && override) index = indexOf(*override, dragged);
        if (index) {
            finalFrame = geometry_.slotFrame(*index);
            finalPage = targetPage;
        }
    }
    isTileDragging_ = false;
    stopReplayTimer();
    // Taken before handOff because removing boundary pages can change currentPage_.
    const int pageInView = currentPage_;
    handOff(dragged, target, targetPage, originPage, override, finalFrame, finalPage);

    const double duration = target ? tileDropTargetFinishAnimationDuration : tileReorderAnimationDuration;
    if (pendingDropID_ && finalFrame && finalPage) {
        // The target is placed relative to the page in view; for example, landing on page 2 seen
        // from page 1 with a page width of 1512 adds 1512 to x.
        host_.flyOverlay({(*finalPage - pageInView) * geometry_.pageWidth + finalFrame->midX(), finalFrame->midY()},
                         duration, target.has_value(), !target.has_value());
        std::weak_ptr<bool> alive = alive_;
        pendingDropFinish_ = scheduler_.postAfter(duration, [this, alive] {
            if (auto lock = alive.lock(); lock && *lock) finishPendingDrop();
        });
    } else if (pendingDropID_) {
        std::weak_ptr<bool> alive = alive_;
        pendingDropFinish_ = CancelHandle();
        scheduler_.post([this, alive] {
            if (auto lock = alive.lock(); lock && *lock) finishPendingDrop();
        });
    }
}

void TileDragSession::handOff(const Uuid& dragged, const std::optional<Uuid>& target, std::optional<int> targetPage,
                              std::optional<int> originPage, const std::optional<std::vector<Uuid>>& override,
                              std::optional<Rect> finalFrame, std::optional<int> finalPage) {
    // Set before clearDragFields so that isItemHidden keeps the tile hidden between the release
    // and finishPendingDrop.
    pendingDropID_ = dragged;
    pendingDropFrame_ = finalFrame;
    pendingDropPage_ = finalPage;
    if (target) host_.recordCompactionSourceFrames(dragged);
    clearDragFields();
    host_.highlightDropTarget(std::nullopt);

    std::optional<int> slot;
    if (!target && targetPage && override) slot = indexOf(*override, dragged);
    // A slot drop is a move when the origin page is unknown or differs from the target page;
    // otherwise it is a reorder within one page.
    const bool moves = !target && slot && !(originPage && *originPage == *targetPage);

    // Boundary pages the drop does not land on go first; page indexes below follow.
    std::optional<int> page = targetPage;
    if (moves) {
        // Removed boundary pages in front of the target shift it down; for example, one page added
        // on the left with the target at 3 gives 2. targetPage_ is already cleared, so this local
        // copy is adjusted here.
        const int before = page.value_or(0);
        int removedInFront = 0;
        for (const auto& boundary : boundaryPages_)
            if (boundary.index < before && boundary.side < 0) ++removedInFront;
        removeUnusedBoundaryPages(page);
        if (page) *page -= removedInFront;
    } else {
        removeUnusedBoundaryPages(std::nullopt);
    }
    // finishPendingDrop compares against this snapshot to tell whether the panel has sent new
    // pages since the drop.
    pagesAtDrop_ = pages_;

    // Only one callback fires: a drop onto a tile, a reorder on the same page, or a move to
    // another page.
    if (target) {
        if (callbacks_.onDropRootItem) callbacks_.onDropRootItem(dragged, *target);
    } else if (slot) {
        if (!moves) {
            if (callbacks_.onReorder) callbacks_.onReorder(dragged, *slot);
        } else if (callbacks_.onMoveRootItem) {
            callbacks_.onMoveRootItem(dragged, *page, *slot);
        }
    }
}

void TileDragSession::clearDragFields() {
    isTileDragging_ = false;
    systemDrag_ = false;
    draggedItem_.reset();
    originPage_.reset();
    targetPage_.reset();
    originSlot_.reset();
    previousPoint_.reset();
    lastPoint_.reset();
    rowAnchor_.reset();
    fingerOffset_ = {};
    override_.reset();
    dropTargetID_.reset();
    enteredTargetID_.reset();
    enteredDirection_.reset();
    edge_.reset();
    rootDragFollowsButton_ = false;
    handedIn_ = false;
    returningHome_ = false;
    systemDragGivenUp_ = false;
    stopReplayTimer();
}

void TileDragSession::finishPendingDrop() {
    if (!pendingDropID_) return;
    const Uuid id = *pendingDropID_;
    auto frame = pendingDropFrame_;
    auto page = pendingDropPage_;
    // Once the panel's new layout has come, the tile is drawn where it puts it, which is where it answers.
    if (!(pages_ == pagesAtDrop_))
        for (int q = 0; q < static_cast<int>(pages_.size()); ++q)
            if (const auto index = indexOf(pageIDs(q), id)) {
                frame = geometry_.slotFrame(*index);
                page = q;
                break;
            }
    pagesAtDrop_ = {};
    pendingDropID_.reset();
    pendingDropFrame_.reset();
    pendingDropPage_.reset();
    pendingDropFinish_.cancel();
    isFinishingTileDrag_ = false;
    // The host places the tile before the overlay is removed.
    host_.finishDroppedTile(id, frame, page);
    host_.removeOverlay();
}

void TileDragSession::resetTileDragState() {
    // Read before the fields are cleared.
    const bool hadDrag = draggedItem_.has_value();
    clearDragFields();
    isFinishingTileDrag_ = false;
    removeUnusedBoundaryPages(std::nullopt);
    host_.removeOverlay();
    host_.highlightDropTarget(std::nullopt);
    // While a drop is pending and nothing is dragged, the layout is left for finishPendingDrop.
    if (hadDrag || !pendingDropID_) host_.applyDragLayout(false);
}

// --- the Dock ----------------------------------------------------------------------------

void TileDragSession::setSystemDragActive(bool active) {
    // A system drag counts only while a tile is carried; leaving the edge zone stops any dwell
    // toward a page turn.
    systemDrag_ = active && draggedItem_.has_value();
    if (systemDrag_) edge_.leaveZone();
}

void TileDragSession::finishSystemDrag(Point p, bool insideGrid, bool inDockZone) {
    if (!systemDrag_ || !draggedItem_) return;
    systemDrag_ = false;
    const LaunchItem item = *draggedItem_;
    // The system drag had the tile, so the overlay is made again under the pointer.
    host_.createOverlay(item, {p.x - fingerOffset_.width, p.y - fingerOffset_.height});
    // Given up while the system had it (the panel hid): home, wherever it ended.
    if (std::exchange(systemDragGivenUp_, false)) {
        giveUpCarry();
        return;
    }
    // A release in the grid but outside the Dock zone drops the tile as usual.
    if (insideGrid && !inDockZone) {
        finishTileDrag(p);
        return;
    }
    // Fly home: the tile returns to the slot it came from, on its origin page.
    if (!originPage_ || *originPage_ < 0 || *originPage_ >= static_cast<int>(pages_.size())) {
        resetTileDragState();
        return;
    }
    // The recorded origin slot comes first; otherwise the item's current index on the origin page
    // is used.
    auto slot = originSlot_;
    if (!slot) slot = indexOf(pageIDs(*originPage_), item.id);
    if (!slot) {
        resetTileDragState();
        return;
    }
    // The view is not turned, so the tile may fly to a page out of sight.
    returnHome({*originPage_, *slot, false}, false);
}

// --- cancelling --------------------------------------------------------------------------

bool TileDragSession::isCarryingTile() const {
    // A search hand-in not yet started, or a root request not yet handled, also counts as
    // carrying.
    return isTileDragging_ || pendingSearch_.has_value() ||
           (rootDragRequest_ && handledRootDragRequestID_ != rootDragRequest_->id);
}

bool TileDragSession::cancelTileDrag() {
    bool cancelled = false;
    // Hand-ins the grid has not taken up yet: the panel already moved their item.
    if (pendingSearch_) {
        const Uuid item = pendingSearch_->item.id;
        pendingSearch_.reset();
        pendingSearchTargetPage_.reset();
        searchDragLog("cancel: search drag abandoned before it started, itemID=" + item.toString());
        if (callbacks_.onCancelTileDrag) callbacks_.onCancelTileDrag(item, true);
        cancelled = true;
    }
    // An unhandled root request is cancelled once and marked handled, so it never starts later.
    if (rootDragRequest_ && handledRootDragRequestID_ != rootDragRequest_->id && !isTileDragging_) {
        handledRootDragRequestID_ = rootDragRequest_->id;
        if (callbacks_.onCancelTileDrag) callbacks_.onCancelTileDrag(rootDragRequest_->itemID, true);
        cancelled = true;
    }
    if (!isTileDragging_ || !draggedItem_) return cancelled;
    // A drag onto the Dock is the system's until it ends; then it goes home.
    if (systemDrag_) {
        systemDragGivenUp_ = true;
        return true;
    }
    return giveUpCarry();
}

bool TileDragSession::giveUpCarry() {
    const Uuid item = draggedItem_->id;
    const bool handedIn = handedIn_;
    // The drag follows nothing from here on, and no page shows a place for it while its way home is found.
    isTileDragging_ = false;
    isFinishingTileDrag_ = true;
    stopReplayTimer();
    edge_.reset();
    targetPage_.reset();
    override_.reset();
    rootDragFollowsButton_ = false;
    removeUnusedBoundaryPages(std::nullopt);
    std::optional<TileDragHome> home;
    // The callback can name a home; without one the origin slot is used; with neither, the state
    // is simply reset.
    if (callbacks_.onCancelTileDrag) home = callbacks_.onCancelTileDrag(item, handedIn);
    if (!home && originPage_ && originSlot_) home = TileDragHome{*originPage_, *originSlot_, false};
    if (!home) {
        resetTileDragState();
        return true;
    }
    returnHome(*home, true);
    return true;
}

void TileDragSession::returnHome(const TileDragHome& home, bool turnsView) {
    isTileDragging_ = false;
    isFinishingTileDrag_ = true;
    returningHome_ = true;
    stopReplayTimer();
    dropTargetID_.reset();
    enteredTargetID_.reset();
    enteredDirection_.reset();
    host_.highlightDropTarget(std::nullopt);
    // Only a cancel turns the view to the home page; the home index is taken to be in range.
    if (turnsView && home.page != currentPage_) {
        currentPage_ = home.page;
        if (callbacks_.onPageChanged) callbacks_.onPageChanged(home.page);
        host_.showCurrentPage(true);
    }
    targetPage_ = home.page;
    auto ids = pageIDs(home.page);
    // The override keeps the home slot open only if the item is still on that page.
    if (draggedItem_ && indexOf(ids, draggedItem_->id)) override_ = std::move(ids);
    else override_.reset();
    host_.applyDragLayout(true);
    const double duration = home.intoFolder ? tileDropTargetFinishAnimationDuration : tileReorderAnimationDuration;
    // The centre is relative to the page in view, as in finishTileDrag.
    const Point center{(home.page - currentPage_) * geometry_.pageWidth + geometry_.tileX(home.slot),
                       geometry_.tileY(home.slot)};
    host_.flyOverlay(center, duration, home.intoFolder, !home.intoFolder);
    std::weak_ptr<bool> alive = alive_;
    pendingDropFinish_ = scheduler_.postAfter(duration, [this, alive] {
        // After the flight the whole drag state is cleared.
        if (auto lock = alive.lock(); lock && *lock) resetTileDragState();
    });
}

// --- hand-ins ----------------------------------------------------------------------------

void TileDragSession::searchResultDragged(const LaunchItem& item, Point pressPoint, Point p) {
    if (pendingSearch_) {
        // Later moves only update the point that the flush will start from.
        pendingSearch_->currentPoint = p;
        return;
    }
    // The first movement hands the result in; a panel that keeps it in the results reports no page.
    if (isTileDragging_) return;
    pendingSearch_ = PendingSearchDrag{item, pressPoint, p};
    const int slot = geometry_.slotFromGridPoint(p);
    // The callback gets the slot under the pointer and reports the page it placed the item on, or
    // none.
    pendingSearchTargetPage_ = callbacks_.onBeginSearchDrag ? callbacks_.onBeginSearchDrag(item.id, slot) : std::nullopt;
    searchDragLog("mouseDragged: triggered search drag, itemID=" + item.id.toString() + ", slot=" +
                  std::to_string(slot) + ", returnedTargetPage=" + pageText(pendingSearchTargetPage_));
}

void TileDragSession::mouseReleased() {
    pendingSearch_.reset();
    // A folder hand-in that has not started by the release never starts.
    if (rootDragRequest_ && handledRootDragRequestID_ != rootDragRequest_->id && !isTileDragging_)
        handledRootDragRequestID_ = rootDragRequest_->id;
}

void TileDragSession::searchDragLog(const std::string& line) const {
    if (callbacks_.onSearchDragLog) callbacks_.onSearchDragLog(line);
}

void TileDragSession::flushPendingSearchDragIfNeeded() {
    // A hand-in waits while an earlier drop or return is still finishing.
    if (isFinishingTileDrag_ || !pendingSearch_) return;
    // In search mode the hand-in stays pending for a later flush.
    if (inSearchMode_) {
        searchDragLog("flush: skipped (isInSearchMode=true, hasMouse=true)");
        return;
    }
    // With reordering off, the hand-in is dropped without a drag.
    if (!reorderingEnabled_) {
        pendingSearch_.reset();
        return;
    }
    const Uuid id = pendingSearch_->item.id;
    const bool preferredHit = pendingSearchTargetPage_ && itemOnPage(*pendingSearchTargetPage_, id);
    std::optional<int> found;
    for (int page = 0; page < static_cast<int>(pages_.size()) && !found; ++page)
        if (itemOnPage(page, id)) found = page;
    searchDragLog("flush: itemID=" + id.toString() + ", pendingTarget=" + pageText(pendingSearchTargetPage_) +
                  ", preferredHit=" + (preferredHit ? "true" : "false") + ", foundPage=" + pageText(found) +
                  ", pages.count=" + std::to_string(pages_.size()) + ", currentPage=" + std::to_string(currentPage_));
    if (!preferredHit && !found) {
        searchDragLog("flush: waiting (item not in any page yet)");
        return;
    }
    // The page the callback reported wins; otherwise the first page holding the item is used.
    const int resolved = preferredHit ? *pendingSearchTargetPage_ : *found;
    searchDragLog("flush: starting drag at resolvedPage=" + std::to_string(resolved));
    const PendingSearchDrag pending = *pendingSearch_;
    pendingSearch_.reset();
    pendingSearchTargetPage_.reset();
    if (resolved != currentPage_) {
        currentPage_ = resolved;
        if (callbacks_.onPageChanged) callbacks_.onPageChanged(resolved);
        host_.showCurrentPage(false);
    }
    // The item was found on the resolved page just above. The result is assigned after the call
    // because beginTileDrag clears handedIn_.
    handedIn_ = beginTileDrag(*itemOnPage(resolved, id), pending.pressPoint, pending.currentPoint, true);
}

void TileDragSession::startRootDragIfNeeded(bool mouseButtonDown) {
    // Each request is acted on once, keyed by its id.
    if (!rootDragRequest_ || handledRootDragRequestID_ == rootDragRequest_->id) return;
    const auto request = *rootDragRequest_;
    // A released button or disabled reordering ends the request with no drag.
    if (!mouseButtonDown || !reorderingEnabled_) {
        handledRootDragRequestID_ = request.id;
        return;
    }
    // The request is not marked handled here, so it is tried again on the next
    // configurationDidFinish.
    if (isTileDragging_ || isCompletingExternalDrop()) return;
    const LaunchItem* item = itemOnPage(request.targetPage, request.itemID);
    if (!item) return;
    // A copy is taken because the page-change callback and the host may replace the pages snapshot
    // before the drag begins.
    const LaunchItem copy = *item;
    handledRootDragRequestID_ = request.id;
    if (callbacks_.onRootDragStarted) callbacks_.onRootDragStarted(request.id);
    if (request.targetPage != currentPage_) {
        currentPage_ = request.targetPage;
        if (callbacks_.onPageChanged) callbacks_.onPageChanged(currentPage_);
        host_.showCurrentPage(false);
    }
    if (beginTileDrag(copy, request.startPoint, request.currentPoint, false, request.fingerOffset))
        rootDragFollowsButton_ = handedIn_ = true;
}

}  // namespace tilio
