/*
 * Builds the confirmation popover: a header naming the app, three byte-count metrics, a
 * collapsible list of everything the plan removes, and Cancel / Uninstall. Pressing Uninstall goes
 * through confirm, which disables both buttons and shows the spinner, then hands onConfirm_ a
 * completion that re-enables them. A QPointer lets that completion arrive after the popover is
 * gone without touching it.
 */
#include "Views/Uninstaller/UninstallConfirmationPopover.hpp"

#include <QHBoxLayout>
#include <QPointer>

#include "Views/Uninstaller/Core/ByteCountFormatter.hpp"
#include "Views/Uninstaller/Core/UninstallDisplayTarget.hpp"
#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallDetailsSection.hpp"
#include "Views/Uninstaller/UninstallHeader.hpp"
#include "Views/Uninstaller/UninstallMetricsRow.hpp"
#include "Views/Uninstaller/UninstallTargetList.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

namespace {
QString bytes(std::int64_t count) { return QString::fromStdString(ByteCountFormatter::string(count)); }
}  // namespace

UninstallConfirmationPopover::UninstallConfirmationPopover(LaunchItem item, ApplicationUninstallPlan plan,
                                                           bool hasFullDiskAccess, std::function<void()> onCancel,
                                                           UninstallAsyncAction onConfirm,
                                                           std::function<void()> onOpenPrivacySettings, QWidget* parent)
    : UninstallPopoverChrome(parent), onConfirm_(std::move(onConfirm)) {
    (void)onOpenPrivacySettings;  // no control of this popover opens the privacy settings
    // The user's custom name, when set, is the one shown.
    const std::string name = item.customDisplayName.value_or(item.displayName);
    auto* stack = this->stack();
    stack->setSpacing(14);
    stack->addWidget(new UninstallHeader(item, S::format("Uninstall %@?", {name}),
                                         S::text("This will delete the app and its related data from this Mac.")));
    // App Data is the sum of every data target's byteCount, e.g. targets of 1,000 and 2,500 bytes
    // give 3,500; Total is taken from the plan itself.
    std::int64_t dataBytes = 0;
    for (const auto& target : plan.dataTargets) dataBytes += target.byteCount;
    stack->addWidget(new UninstallMetricsRow({
        {QUuid::createUuid(), UninstallSymbol::folder, S::text("App Data"), bytes(dataBytes)},
        {QUuid::createUuid(), UninstallSymbol::app, S::text("App"), bytes(plan.appByteCount)},
        {QUuid::createUuid(), UninstallSymbol::sum, S::text("Total"), bytes(plan.totalRecoverableByteCount())},
    }));
    const auto targets = UninstallDisplayTarget::forPlan(item, plan);
    list_ = new UninstallTargetList(targets, !hasFullDiskAccess, 240);
    // The section flips showsDetails_ through this pointer, so showsDetails() always reads the
    // section's state; the collapsed title counts all display targets, the trailing text only the
    // data locations.
    details_ = new UninstallDetailsSection(&showsDetails_,
                                           S::format("%d related items", {static_cast<std::int64_t>(targets.size())}),
                                           S::text("Items"),
                                           S::format("%d data locations",
                                                     {static_cast<std::int64_t>(plan.dataTargets.size())}),
                                           list_);
    stack->addWidget(details_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    cancel_ = new UninstallButton(S::text("Cancel"), UninstallSecondaryButtonStyle());
    uninstall_ = new UninstallButton(S::text("Uninstall"), UninstallDestructiveButtonStyle());
    // An empty onCancel leaves Cancel doing nothing.
    connect(cancel_, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel) onCancel();
    });
    connect(uninstall_, &QAbstractButton::clicked, this, &UninstallConfirmationPopover::confirm);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(uninstall_);
    stack->addLayout(buttons);
}

void UninstallConfirmationPopover::setConfirming(bool confirming) {
    isConfirming_ = confirming;
    // One flag drives both buttons' enabled state, the spinner and the label, so they always
    // change together.
    cancel_->setEnabled(!confirming);
    uninstall_->setEnabled(!confirming);
    uninstall_->setBusy(confirming);
    uninstall_->setText(confirming ? S::text("Uninstalling...") : S::text("Uninstall"));
}

void UninstallConfirmationPopover::confirm() {
    // Clicks while an uninstall runs are ignored, since the flag is set before onConfirm_ is
    // called.
    if (isConfirming_) return;
    setConfirming(true);
    // Without onConfirm_ nothing calls back, so the popover stays in its confirming state.
    if (!onConfirm_) return;
    QPointer<UninstallConfirmationPopover> self(this);
    // The step's result is ignored here: success or failure, the buttons come back.
    onConfirm_([self](bool) {
        if (self) self->setConfirming(false);
    });
}

}  // namespace tilio
