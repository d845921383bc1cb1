/*
 * Builds the uninstaller set-up popover inside the chrome's stack: a header with the item's
 * 46-pixel icon beside a title and subtitle, a one-pixel separator, then a button row. Cancel sits
 * at the left and Grant Permission at the right. Each button runs the callback moved into it when
 * clicked, and an empty callback is skipped, so either one may be left unset.
 */
#include "Views/Uninstaller/UninstallSetupRequiredPopover.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallIconView.hpp"
#include "Views/Uninstaller/UninstallText.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

namespace {
class Separator : public QWidget {
public:
    Separator() { setFixedHeight(1); }

protected:
    // Fills its whole one-pixel-high rect with the primary colour at 7% opacity, giving a faint
    // hairline across the popover's width.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), S::withOpacity(S::primary(), 0.07)); }
};
}  // namespace

UninstallSetupRequiredPopover::UninstallSetupRequiredPopover(LaunchItem item, bool, bool,
                                                             std::function<void()> onCancel,
                                                             std::function<void()> onOpenUninstallerSettings,
                                                             QWidget* parent)
    : UninstallPopoverChrome(parent) {
    auto* stack = this->stack();
    stack->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->setContentsMargins(0, 0, 0, 14);
    top->addWidget(new UninstallIconView(item, 46, true));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new UninstallText(S::text("Set Up Uninstaller Permissions"), S::font(19, QFont::DemiBold), S::primary());
    title->setMinimumScaleFactor(0.84);
    auto* subtitle = new UninstallText(S::text("Set up Tilio Uninstaller before uninstalling apps."), S::font(13),
                                       S::secondary());
    subtitle->setMinimumScaleFactor(0.9);
    // An ignored horizontal policy lets the layout give the texts less width than they ask for, so
    // their scale factors shrink them instead of widening the popover.
    for (auto* text : {title, subtitle}) text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    stack->addLayout(top);
    stack->addWidget(new Separator);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->setContentsMargins(0, 12, 0, 0);
    cancel_ = new UninstallButton(S::text("Cancel"), UninstallSecondaryButtonStyle());
    grant_ = new UninstallButton(S::text("Grant Permission"), UninstallPrimaryButtonStyle());
    grant_->setMinimumLabelWidth(138);
    // The callback is moved into the lambda, and the connection holds that lambda for as long as
    // the popover lives.
    connect(cancel_, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel) onCancel();
    });
    connect(grant_, &QAbstractButton::clicked, this, [open = std::move(onOpenUninstallerSettings)] {
        if (open) open();
    });
    buttons->addWidget(cancel_);
    // The stretch takes all the spare width, which pushes the two buttons to opposite edges.
    buttons->addStretch(1);
    buttons->addWidget(grant_);
    stack->addLayout(buttons);
}

}  // namespace tilio
