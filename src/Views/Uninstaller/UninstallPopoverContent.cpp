/*
 * Builds the popover for the uninstall session's current phase by visiting its phase variant, with
 * one lambda for each alternative. Each lambda hands the item to a popover constructor, together
 * with the title or the phase's plan, result or message. The confirm and retry callbacks are
 * wrapped into UninstallAsyncAction closures that capture their inputs by value. The returned
 * widget is newly allocated and has no parent.
 */
#include "Views/Uninstaller/UninstallPopoverContent.hpp"

#include "Views/Uninstaller/UninstallConfirmationPopover.hpp"
#include "Views/Uninstaller/UninstallFailurePopover.hpp"
#include "Views/Uninstaller/UninstallProgressPopover.hpp"
#include "Views/Uninstaller/UninstallResultPopover.hpp"
#include "Views/Uninstaller/UninstallSetupRequiredPopover.hpp"

namespace tilio {

namespace {
// Overloaded joins the lambdas into one callable whose operator() is overloaded on the phase type,
// so that std::visit can dispatch on it.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

QWidget* UninstallPopoverContent::make(const UninstallPanelSession& session, bool hasFullDiskAccess,
                                       const UninstallPopoverCallbacks& callbacks) {
    using S = UninstallPopoverStyle;
    using Session = UninstallPanelSession;
    const LaunchItem& item = session.item;
    // A custom display name takes precedence over the item's own name.
    const std::string name = item.customDisplayName.value_or(item.displayName);
    const QString title = S::format("Uninstall %@", {name});
    // std::visit needs a lambda for every alternative of session.phase and returns whatever the
    // chosen lambda returns.
    return std::visit(
        Overloaded{
            [&](const Session::Planning&) -> QWidget* {
                return new UninstallProgressPopover(item, title, S::text("Checking uninstaller permissions..."),
                                                    std::nullopt);
            },
            [&](const Session::SetupRequired& setup) -> QWidget* {
                return new UninstallSetupRequiredPopover(item, setup.missingFullDiskAccess, setup.missingHelper,
                                                         callbacks.onCancel, callbacks.onOpenUninstallerSettings);
            },
            [&](const Session::Confirming& phase) -> QWidget* {
                // The callback, item and plan are captured by value, so the action stays usable
                // after this call returns. If onConfirm is empty, running the action does nothing.
                UninstallAsyncAction confirm = [onConfirm = callbacks.onConfirm, item,
                                                plan = phase.plan](std::function<void(bool)> done) {
                    if (onConfirm) onConfirm(item, plan, std::move(done));
                };
                return new UninstallConfirmationPopover(item, phase.plan, hasFullDiskAccess, callbacks.onCancel,
                                                        std::move(confirm), callbacks.onOpenPrivacySettings);
            },
            [&](const Session::Uninstalling& phase) -> QWidget* {
                return new UninstallProgressPopover(item, title, S::text("Uninstalling..."), phase.plan);
            },
            [&](const Session::Completed& phase) -> QWidget* {
                // Same pattern as confirm: the retry callback and the result are captured by
                // value, and an empty onRetryFailedItems makes the action do nothing.
                UninstallAsyncAction retry = [onRetry = callbacks.onRetryFailedItems,
                                              result = phase.result](std::function<void(bool)> done) {
                    if (onRetry) onRetry(result, std::move(done));
                };
                return new UninstallResultPopover(item, phase.result, hasFullDiskAccess, callbacks.onCancel,
                                                  std::move(retry), callbacks.onOpenPrivacySettings);
            },
            [&](const Session::Failed& phase) -> QWidget* {
                return new UninstallFailurePopover(item, QString::fromStdString(phase.message), callbacks.onCancel);
            },
        },
        session.phase);
}

}  // namespace tilio
