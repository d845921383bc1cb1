/*
 * Connects the panel view to an UninstallSessionController: the constructor hands the controller
 * the panel's store and focus callbacks plus hooks back into this flow, and the controller's
 * onChange drives sync. Sync mirrors the controller's session into the popover route view and its
 * completion animation into a poof widget parented to the panel view. The flow is a child object
 * of the panel view, watches its Hide events to close the session, and forwards application
 * reactivation to the controller. Destruction closes the popover, detaches and deletes any poof,
 * then drops the controller.
 */
#include "Views/Uninstaller/UninstallPanelFlow.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/Uninstaller/UninstallIconView.hpp"
#include "Views/Uninstaller/UninstallPanelRouteView.hpp"
#include "Views/Uninstaller/UninstallPoofAnimation.hpp"

namespace tilio {

// Parented to panel.view so Qt deletes the flow together with the view; the route view anchors to
// that same view.
UninstallPanelFlow::UninstallPanelFlow(Panel panel, Services services, bool hasFullDiskAccess)
    : QObject(panel.view), panel_(std::move(panel)), route_(std::make_unique<UninstallPanelRouteView>(panel_.view)) {
    UninstallSessionController::Host host;
    host.removeRecord = panel_.removeRecord;
    host.didRemoveRecord = panel_.didRemoveRecord;
    host.resetDragStates = panel_.resetDragStates;
    host.focusSearchField = panel_.focusSearchField;
    host.onModalInteractionChanged = panel_.onModalInteractionChanged;
    host.onRestoreFocusAfterModalInteraction = panel_.onRestoreFocusAfterModalInteraction;
    host.onOpenUninstallerSettings = panel_.onOpenUninstallerSettings;
    // The controller asks this flow for the poof because only the flow knows placement and icon
    // size.
    host.makeCompletionAnimation = [this](const LaunchItem& item) { return makeUninstallCompletionAnimation(item); };
    host.onChange = [this] { sync(); };
    controller_ = std::make_unique<UninstallSessionController>(
        UninstallSessionController::Services{Scheduler::main(), std::move(services.engine), std::move(services.helper),
                                             std::move(services.detectFullDiskAccess)},
        std::move(host), hasFullDiskAccess);
    // A null view gets no filter, so nothing closes the session on hide.
    if (panel_.view) panel_.view->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) controller_->applicationDidBecomeActive();
    });
}

UninstallPanelFlow::~UninstallPanelFlow() {
    // The popover goes first so no dismissal reaches the controller while it is being torn down.
    route_->closeFromView();
    if (poof_) {
        // Detached before the immediate delete so its onFinished cannot reach the controller that
        // is about to go.
        poof_->forgetOwner();
        delete poof_.data();
    }
    controller_.reset();  // a pending poof's record leaves the layout
}

void UninstallPanelFlow::confirmUninstall(const LaunchItem& item) { controller_->confirmUninstall(item); }

bool UninstallPanelFlow::handleEscape() { return controller_->handleEscape(); }

Point UninstallPanelFlow::anchor(const LaunchItem& item) const {
    // Without a placement function the anchor is a default Point.
    if (!panel_.placement) return {};
    return UninstallPoofPlacement::center(item, panel_.placement());
}

std::optional<UninstallCompletionAnimation> UninstallPanelFlow::makeUninstallCompletionAnimation(
    const LaunchItem& item) const {
    if (!panel_.placement) return std::nullopt;
    const auto input = panel_.placement();
    // Written as !(x > 0) so zero, negative and NaN sizes all refuse the poof; e.g. a 0 × 600
    // panel gets no animation.
    if (!(input.panelSize.width > 0) || !(input.panelSize.height > 0)) return std::nullopt;
    // The icon is rasterized here at the placement's icon size and carried in the animation,
    // beside the same centre the popover points at.
    return UninstallCompletionAnimation{Uuid::random(), item, UninstallIconView::icon(item, input.iconSize),
                                        UninstallPoofPlacement::center(item, input), input.panelSize, input.iconSize};
}

bool UninstallPanelFlow::eventFilter(QObject* watched, QEvent* event) {
    // The panel went off screen: its popover goes with it.
    if (event->type() == QEvent::Hide && watched == panel_.view && controller_->session())
        controller_->setUninstallSession(std::nullopt);
    return QObject::eventFilter(watched, event);
}

void UninstallPanelFlow::sync() {
    const auto& session = controller_->session();
    if (session) {
        UninstallPopoverCallbacks callbacks;
        // The callbacks hold the raw controller pointer, not this flow.
        UninstallSessionController* controller = controller_.get();
        callbacks.onCancel = [controller] { controller->cancel(); };
        callbacks.onConfirm = [controller](const LaunchItem& item, const ApplicationUninstallPlan& plan,
                                           std::function<void(bool)> done) {
            controller->performInlineUninstall(item, plan, std::move(done));
        };
        callbacks.onRetryFailedItems = [controller](const ApplicationUninstallResult& result,
                                                    std::function<void(bool)> done) {
            controller->retryFailedUninstallDataRemovals(result, std::move(done));
        };
        callbacks.onOpenPrivacySettings = [controller] { controller->openAppDataPrivacySettings(); };
        callbacks.onOpenUninstallerSettings = [controller] { controller->openUninstallerSettings(); };
        // The anchor is recomputed on every sync, so a moved tile moves the popover once it
        // exceeds the route view's tolerance.
        const Point at = anchor(session->item);
        route_->update(*session, controller_->hasFullDiskAccess(), QPointF(at.x, at.y), std::move(callbacks));
    } else {
        route_->closeFromView();
    }

    const auto& animation = controller_->completionAnimation();
    // The same id keeps the running poof untouched; a different id or no animation ends it here,
    // so the block below can create the replacement in the same pass.
    if (poof_ && (!animation || poof_->animation().id != animation->id)) {
        poof_->forgetOwner();  // a poof that was replaced or cleared reports to nobody
        poof_->hide();
        // deleteLater defers the deletion to the event loop instead of destroying the widget
        // mid-call.
        poof_->deleteLater();
        poof_ = nullptr;
    }
    // No poof is created without a panel view to host it.
    if (animation && panel_.view && !poof_) {
        QPointer<UninstallPanelFlow> self(this);
        const Uuid id = animation->id;
        poof_ = new UninstallPoofAnimation(
            *animation,
            [self, id] {
                if (self) self->controller_->finishUninstallAfterPoof(id);
            },
            panel_.view);
        // Covering the whole panel lets animation.center, in panel coordinates, serve directly as
        // the poof's own coordinates.
        poof_->setGeometry(panel_.view->rect());
        poof_->show();
        poof_->raise();
    }
    // Runs after every sync so the panel can re-read poofingItemID and compactionRequest.
    if (panel_.onStateChanged) panel_.onStateChanged();
}

}  // namespace tilio
