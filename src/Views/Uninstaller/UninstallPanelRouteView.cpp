/*
 * Owns the single popover window for one anchor view, rebuilding its content only when the session
 * or the Full Disk Access flag changes, and re-showing it only for a new session or a moved
 * anchor. A user close is recorded as a dismissal of the current session id and forwarded to
 * onCancel, while closeFromView tears everything down silently and forgets the ids, so the next
 * update starts over.
 */
#include "Views/Uninstaller/UninstallPanelRouteView.hpp"

#include <QWidget>
#include <QWindow>
#include <cmath>

#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/Uninstaller/UninstallPopoverWindow.hpp"

namespace tilio {

UninstallPanelRouteView::UninstallPanelRouteView(QWidget* anchorView) : anchorView_(anchorView) {}

UninstallPanelRouteView::~UninstallPanelRouteView() { closeFromView(); }

bool UninstallPanelRouteView::isShown() const { return popover_ && popover_->isVisible(); }

void UninstallPanelRouteView::update(const UninstallPanelSession& session, bool hasFullDiskAccess, QPointF anchor,
                                     UninstallPopoverCallbacks callbacks) {
    // Refreshed on every update so a dismissal always cancels through the latest callbacks.
    onCancel_ = callbacks.onCancel;
    if (!popover_) {
        popover_ = new UninstallPopoverWindow;
        popover_->onClosed = [this] { popoverDidClose(); };
    }
    // Rebuilding replaces the content, so an unchanged session and flag keep whatever state the
    // shown content holds.
    if (!builtSession_ || !(*builtSession_ == session) || builtWithFullDiskAccess_ != hasFullDiskAccess) {
        popover_->setContent(UninstallPopoverContent::make(session, hasFullDiskAccess, callbacks));
        builtSession_ = session;
        builtWithFullDiskAccess_ = hasFullDiskAccess;
        // A new phase is shown above the panel, whatever raised the panel meanwhile.
        if (isShown()) popover_->raise();
    }
    popover_->updateSize();

    // Example: an anchor moving from (100, 100) to (101, 101) travels about 1.41 points and leaves
    // the popover in place; moving to (103, 100) travels 3 and re-shows it.
    const QPointF delta = anchor - representedAnchor_;
    const double distance = std::hypot(delta.x(), delta.y());
    const bool newSession = representedSessionID_ != session.id;
    // A new session forgets any earlier dismissal.
    if (newSession) userDismissedSessionID_.reset();
    representedSessionID_ = session.id;

    if (userDismissedSessionID_ == session.id) {
        // The user closed this session's popover.
    } else if (isShown()) {
        if (distance > anchorTolerance || newSession) {
            // The flag makes popoverDidClose ignore a close caused by this hide.
            isClosingFromView_ = true;
            popover_->hide();
            isClosingFromView_ = false;
            showPopover(anchor);
        }
    } else {
        showPopover(anchor);
    }
    representedAnchor_ = anchor;
}

void UninstallPanelRouteView::showPopover(QPointF anchor) {
    if (!popover_) return;
    QWidget* view = anchorView_;
    // Shows only once the anchor view is visible and its top-level window has a handle and is
    // exposed.
    if (view && view->isVisible() && view->window()->windowHandle() && view->window()->windowHandle()->isExposed()) {
        const QPoint centre = view->mapToGlobal(anchor.toPoint());
        // A 58-point square centred on the anchor; e.g. a global centre of (400, 300) gives (371,
        // 271, 58, 58).
        popover_->showAt(QRect(centre.x() - anchorSide / 2, centre.y() - anchorSide / 2, anchorSide, anchorSide));
        return;
    }
    // Not on screen yet: look again shortly (not on every turn, which would spin).
    QPointer<UninstallPanelRouteView> self(this);
    QPointer<UninstallPopoverWindow> popover = popover_;
    Scheduler::main().postAfter(0.05, [self, popover, anchor] {
        // Each retry stops if this view, its popover or the anchor view is gone, or the popover
        // was replaced, got shown meanwhile, or was dismissed for the represented session.
        if (!self || !popover || self->popover_ != popover || !self->anchorView_) return;
        if (self->isShown()) return;
        if (self->userDismissedSessionID_ && self->userDismissedSessionID_ == self->representedSessionID_) return;
        self->showPopover(anchor);
    });
}

void UninstallPanelRouteView::popoverDidClose() {
    if (isClosingFromView_) return;
    // Remembered so later updates for this session do not reopen the popover.
    userDismissedSessionID_ = representedSessionID_;
    if (onCancel_) {
        auto cancel = onCancel_;  // the session closes, which may take this view down
        cancel();
    }
}

void UninstallPanelRouteView::closeFromView() {
    isClosingFromView_ = true;
    if (popover_) {
        // Clearing onClosed first means this hide never reaches popoverDidClose or onCancel.
        popover_->onClosed = nullptr;
        popover_->hide();
        popover_->deleteLater();
    }
    isClosingFromView_ = false;
    popover_ = nullptr;
    // With the ids and built session reset, the next update counts as a new session and builds
    // fresh content.
    representedSessionID_.reset();
    userDismissedSessionID_.reset();
    builtSession_.reset();
}

}  // namespace tilio
