/*
 * Shows a header with "Unable to uninstall <name>", the given message and a warning accessory
 * tile, above a single right-aligned Done button that runs onDone when one was given.
 */
#include "Views/Uninstaller/UninstallFailurePopover.hpp"

#include <QHBoxLayout>

#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallHeader.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

UninstallFailurePopover::UninstallFailurePopover(LaunchItem item, QString message, std::function<void()> onDone,
                                                 QWidget* parent)
    : UninstallPopoverChrome(parent) {
    auto* stack = this->stack();
    stack->setSpacing(14);
    // The user's custom name, when set, is the one shown.
    const std::string name = item.customDisplayName.value_or(item.displayName);
    header_ = new UninstallHeader(item, S::format("Unable to uninstall %@", {name}), message,
                                  new UninstallAccessoryTile(UninstallAccessoryTile::Kind::warning));
    stack->addWidget(header_);
    auto* buttons = new QHBoxLayout;
    // The stretch before the button pushes Done to the right edge.
    buttons->addStretch(1);
    done_ = new UninstallButton(S::text("Done"), UninstallSecondaryButtonStyle());
    connect(done_, &QAbstractButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone) onDone();
    });
    buttons->addWidget(done_);
    stack->addLayout(buttons);
}

}  // namespace tilio
