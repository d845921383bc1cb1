/*
 * Turns mouse, wheel and trackpad events into tile presses, tile and search drags, page swipes and
 * page turns. The Qt event handlers convert points, pick the button or scroll kind, and call
 * mouseDown, mouseDragged, mouseUp or handleScrollWheel. Press state (mouseDownPoint_,
 * mouseDownItem_, isPageDragging_) lasts from down to up and is cleared by endPress. A page change
 * sets currentPage_, reports it through onPageChanged and then slides the container with
 * positionContainer. Because callbacks may release the view, a weak copy of alive_ is checked
 * before members are touched after a callback.
 */
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <cmath>

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/Core/PagedGridPaging.hpp"

namespace tilio {

std::optional<LaunchItem> AppKitPagedGridNSView::itemAt(Point point) const {
    // The pages as drawn: held by a swipe or on their way to a page, the container is not where it rests.
    if (geometry_.pageWidth <= 0) return std::nullopt;
    const double x = point.x - container_->presentation().position.x;
    // Example: page width 800, container seen at -800 and a click at x 100 give x 900, page 1 and
    // a point on the page at x 100. floor puts points left of page 0 on page -1, where no record
    // lies.
    const int page = int(std::floor(x / geometry_.pageWidth));
    const Point onPage{x - page * geometry_.pageWidth, point.y};
    for (const auto& record : tileRecords_)
        if (record.pageIndex == page && tileContentContains(record, onPage)) return record.item;
    return std::nullopt;
}

void AppKitPagedGridNSView::setPressedVisual(std::optional<Uuid> itemID) {
    // The same id again does nothing, so the pressed look is not redrawn; otherwise the old tile
    // is released before the new one is pressed.
    if (itemID == pressedVisualItemID_) return;
    if (pressedVisualItemID_) updatePressedVisual(*pressedVisualItemID_, false);
    pressedVisualItemID_ = itemID;
    if (itemID) updatePressedVisual(*itemID, true);
}

void AppKitPagedGridNSView::mouseDown(Point point) {
    // While a drop is finishing, a press clears any press state and starts nothing.
    if (isFinishingTileDrag_) {
        mouseDownPoint_.reset();
        mouseDownItem_.reset();
        setPressedVisual(std::nullopt);
        return;
    }
    if (inlineRenameView_ || hasOpenInlineRename()) {
        // A press outside the rename field commits the rename; in either case the press goes no
        // further.
        if (!handleRenameInputMouseDown(point)) commitInlineRename();
        return;
    }
    // A press ends a swipe as lifting the fingers would, and takes what is drawn under it now.
    if (const auto lifted = trackpad_.lift(); lifted.finishTranslation) {
        // finishPageDrag calls onPageChanged, which may release this view; the weak copy of alive_
        // tells whether members may still be touched.
        std::weak_ptr<char> weak = alive_;
        finishPageDrag(*lifted.finishTranslation);
        if (weak.expired()) return;
    }
    mouseDownPoint_ = point;
    mouseDownItem_ = itemAt(point);
    setPressedVisual(mouseDownItem_ ? std::optional(mouseDownItem_->id) : std::nullopt);
    isPageDragging_ = false;
    // The container's drawn x at press time is the base that a page drag adds its travel to.
    dragStartOffsetX_ = container_->presentation().position.x;
}

void AppKitPagedGridNSView::mouseDragged(Point point) {
    if (isFinishingTileDrag_ || !mouseDownPoint_) return;
    // Starting or continuing a drag ends the handling of this event: the next
    // steps would start the same drag again and reset its state.
    if (isTileDragging_) {
        // The system feeds a system drag itself, so moves here do nothing.
        if (tileDragUsesSystemDrag_) return;
        // The move that starts a system drag is not also fed to the in-view drag.
        if (!beginAppSystemDragIfNeeded(point)) updateTileDrag(point, true);
        return;
    }
    if (pendingSearchDragItem_) {
        // A search drag that is waiting to start only records the latest point.
        pendingSearchDragCurrentPoint_ = point;
        return;
    }
    const double dx = point.x - mouseDownPoint_->x;
    if (!isPageDragging_) {
        // On a tile, the first move starts a tile drag when reordering is on, or else a search
        // drag in search mode, with no distance threshold. A tile press never turns into a page
        // drag.
        if (mouseDownItem_ && isReorderingEnabled_) {
            setPressedVisual(std::nullopt);
            beginTileDrag(*mouseDownItem_, *mouseDownPoint_, point, false, std::nullopt);
            return;
        }
        if (mouseDownItem_ && isInSearchMode) {
            setPressedVisual(std::nullopt);
            beginSearchDrag(*mouseDownItem_, *mouseDownPoint_, point);
            return;
        }
        if (mouseDownItem_) return;
        // Empty space starts a page drag only once the pointer passes the activation distance.
        if (!PagedGridPaging::startsPageDrag(*mouseDownPoint_, point, tuning.dragActivationDistance)) return;
        setPressedVisual(std::nullopt);
        isPageDragging_ = true;
    }
    // The container follows the pointer directly: any running slide is removed and the position is
    // set with no implicit animation. Example: container at -800 at press, press at x 500, move to
    // x 300: dx is -200 and the container goes to -1000.
    LayerTransaction::withoutActions([&] {
        container_->removeAnimation(LayerKey::position);
        container_->setPosition({dragStartOffsetX_ + dx, 0});
    });
}

void AppKitPagedGridNSView::mouseUp(Point point) {
    std::weak_ptr<char> weak = alive_;
    // At most one branch runs: the tile drag ends, the page drag ends with its travel, or the
    // release counts as a click. endPress then clears what is left.
    if (isTileDragging_) {
        if (tileDragUsesSystemDrag_) finishAppSystemDrag(point);
        else finishTileDrag(point);
    } else if (isPageDragging_ && mouseDownPoint_) {
        finishPageDrag(point.x - mouseDownPoint_->x);
    } else if (mouseDownPoint_ && PagedGridPaging::isClick(*mouseDownPoint_, point, tuning.dragActivationDistance)) {
        // Opening an item or closing the panel may release this view: finish first.
        const std::optional<LaunchItem> item = mouseDownItem_;
        // The callbacks are copied into locals so the calls still have them if the view that holds
        // the members is released during the call.
        auto open = onOpen;
        auto emptyTap = onEmptyTap;
        setPressedVisual(std::nullopt);
        mouseDownPoint_.reset();
        mouseDownItem_.reset();
        isPageDragging_ = false;
        if (item && open) open(*item);
        else if (!item && emptyTap) emptyTap();
        // If the view is gone, endPress would touch freed members, so it returns here.
        if (weak.expired()) return;
    }
    endPress();
}

void AppKitPagedGridNSView::endPress() {
    setPressedVisual(std::nullopt);
    mouseDownPoint_.reset();
    mouseDownItem_.reset();
    isPageDragging_ = false;
    pendingSearchDragItem_.reset();
    pendingSearchDragMouseDownPoint_.reset();
    pendingSearchDragCurrentPoint_.reset();
}

void AppKitPagedGridNSView::finishPageDrag(double translationX) {
    // pageAfterDrag chooses the new page from the current page, the page count, the travel and the
    // release threshold.
    currentPage_ = PagedGridPaging::pageAfterDrag(currentPage_, int(pages_.size()), translationX,
                                                  tuning.pageTurnReleaseThreshold);
    std::weak_ptr<char> weak = alive_;
    if (onPageChanged) onPageChanged(currentPage_);
    // The container slides only if onPageChanged left the view alive.
    if (!weak.expired()) positionContainer(true);
}

void AppKitPagedGridNSView::cancelPageDrag() {
    const bool pointer = isPageDragging_;
    // interrupt() is called even without a pointer drag, so any swipe is stopped too; its
    // settleBack asks for the container to be put back.
    const bool swipe = trackpad_.interrupt().settleBack;
    // Only a pointer drag ends the press, so a swipe alone leaves any press state as it is.
    if (pointer) endPress();
    if (pointer || swipe) positionContainer(true);
}

bool AppKitPagedGridNSView::handleScrollWheel(const TrackpadScroll& precise, bool isPrecise, double wheelDx,
                                              double wheelDy) {
    // An outer panel's carry, when one is given, takes the place of this view's own.
    const PanelCarry carry = panelCarryNow();
    if (!isPrecise) {
        // A notch turns no page under a carry; a swipe under way goes on.
        if (pages_.size() > 1) return !carry.holdsBackTheWheel() && handleMouseWheelScroll(wheelDx, wheelDy);
    } else if (pages_.size() > 1 && !carry.holdsBackPreciseScrolling()) {
        return handleTrackpadScroll(precise);
    }
    // A scroll that is not used still stops any swipe and puts the container back when the
    // trackpad tracker asks. With one page, every scroll ends here and reports false.
    if (trackpad_.interrupt().settleBack) positionContainer(true);
    return false;
}

bool AppKitPagedGridNSView::handleTrackpadScroll(const TrackpadScroll& event) {
    // The tracker gets the drawn container x and returns one step, which may settle back, move the
    // container to a new x, finish with a translation, or report the event as used.
    const auto step = trackpad_.handle(event, container_->presentation().position.x);
    if (step.settleBack) positionContainer(true);
    if (step.containerX)
        LayerTransaction::withoutActions([&] {
            container_->removeAnimation(LayerKey::position);
            container_->setPosition({*step.containerX, 0});
        });
    if (step.finishTranslation) finishPageDrag(*step.finishTranslation);
    return step.used;
}

bool AppKitPagedGridNSView::handleMouseWheelScroll(double dx, double dy) {
    const double now = scheduler_.clock().now();
    const auto decision =
        PagedGridPaging::mouseWheel(dx, dy, now, lastMouseWheelPageTurnDate_, tuning.mouseWheelPageTurnCooldown);
    // With no page to turn, it reports only whether the wheel event was used.
    if (decision.pageDelta == 0) return decision.used;
    // The turn time is recorded so that the cooldown holds back the notches that follow.
    lastMouseWheelPageTurnDate_ = now;
    currentPage_ = decision.pageDelta > 0 ? PagedGridPaging::nextPage(currentPage_, int(pages_.size()))
                                          : PagedGridPaging::previousPage(currentPage_);
    std::weak_ptr<char> weak = alive_;
    if (onPageChanged) onPageChanged(currentPage_);
    if (!weak.expired()) positionContainer(true);
    return true;
}

void AppKitPagedGridNSView::positionContainer(bool animated) {
    // A target page that has a layer but no tiles yet is rendered first, so the slide never lands
    // on an empty page.
    if (currentPage_ >= 0 && currentPage_ < int(pages_.size()) && !renderedPageIndexes_.count(currentPage_) &&
        currentPage_ < int(pageLayers_.size()))
        renderPage(currentPage_);
    scheduleNearbyPageRendering();
    // Example: page 2 with page width 800 gives a container offset of -1600.
    setContainerOffset(-geometry_.pageWidth * currentPage_, animated);
}

void AppKitPagedGridNSView::setContainerOffset(double x, bool animated) {
    const Point target{x, 0};
    const Point seen = container_->presentation().position;
    // A page change is followed by a configuration pass that places the pages where the slide
    // already takes them: the slide goes on. Only a new target ends it.
    const bool slidingThere = isSlidingTo(target);
    // Set again unchanged, it would have the grid drawn anew.
    if (container_->position() != target) LayerTransaction::withoutActions([&] { container_->setPosition(target); });
    // Otherwise a new slide starts from the drawn position, so a turn during a slide carries on
    // from where the pages are seen. With no animation asked for, or no travel, any running slide
    // is dropped.
    if (!slidingThere) {
        if (animated && seen.x != x)
            container_->addAnimation(LayerAnimation::basic(LayerKey::position, seen, target,
                                                           PagedGridMotion::pageSlideDuration,
                                                           PagedGridMotion::pageSlideCurve),
                                     LayerKey::position);
        else
            container_->removeAnimation(LayerKey::position);
    }
    update();
}

bool AppKitPagedGridNSView::isSlidingTo(Point target) const {
    const LayerAnimation* slide = container_->animation(LayerKey::position);
    // A slide counts only while it is still running and headed to the same target.
    return slide && !slide->hasEnded(container_->now()) && slide->to == LayerValue(target);
}

void AppKitPagedGridNSView::endPageSlide() {
    if (!container_->animation(LayerKey::position)) return;
    container_->removeAnimation(LayerKey::position);
    update();
}

PanelCarry AppKitPagedGridNSView::panelCarryNow() const { return panelCarry ? panelCarry() : carry(); }

void AppKitPagedGridNSView::mousePressEvent(QMouseEvent* event) {
    // Another button pressed while the left one is down or a carry is under way starts nothing:
    // a menu would take the left button's release.
    if (event->button() != Qt::LeftButton && ((event->buttons() & Qt::LeftButton) || panelCarryNow().isUnderWay()))
        return;
    if (event->button() == Qt::RightButton) {
        showContextMenu(qt::fromQt(event->position()));
        return;
    }
    // Only the left button reaches mouseDown; the middle and other buttons do nothing.
    if (event->button() != Qt::LeftButton) return;
    mouseDown(qt::fromQt(event->position()));
}

void AppKitPagedGridNSView::mouseMoveEvent(QMouseEvent* event) {
    // Moves without the left button held are ignored.
    if (event->buttons() & Qt::LeftButton) mouseDragged(qt::fromQt(event->position()));
}

void AppKitPagedGridNSView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseUp(qt::fromQt(event->position()));
}

void AppKitPagedGridNSView::wheelEvent(QWheelEvent* event) {
    // A swipe's events carry a phase, its end one with no travel too; a mouse wheel's carry none.
    const bool precise = !event->pixelDelta().isNull() || event->phase() != Qt::NoScrollPhase ||
                         (event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad);
    if (!precise) {
        const QPoint angle = event->angleDelta();
        event->setAccepted(handleScrollWheel({}, false, angle.x(), angle.y()));
        return;
    }
    // Without pixel deltas, angle deltas are divided by 8 to give a pixel-like travel. Example:
    // one notch of 120 becomes 15.
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 8.0 : QPointF(event->pixelDelta());
    TrackpadScroll scroll{delta.x(), delta.y(), ScrollPhase::none, event->phase() == Qt::ScrollMomentum};
    switch (event->phase()) {
        case Qt::ScrollBegin: scroll.phase = ScrollPhase::began; break;
        case Qt::ScrollUpdate: scroll.phase = ScrollPhase::changed; break;
        case Qt::ScrollEnd: scroll.phase = ScrollPhase::ended; break;
        // Any other phase, momentum included, stays none; momentum is carried in the last field
        // instead.
        default: break;
    }
    if (pages_.size() > 1 && !panelCarryNow().holdsBackPreciseScrolling()) {
        // Feeds handleTrackpadScroll, with phases made up where the device reports none.
        scrollPhases_->handle(scroll);
        // The event is accepted whatever the phase handling then does with it.
        event->setAccepted(true);
    } else {
        // With one page or a carry that holds back scrolling, the event goes through
        // handleScrollWheel, which may still stop a swipe.
        event->setAccepted(handleScrollWheel(scroll, true, 0, 0));
    }
}

}  // namespace tilio
