/*
 * Builds an inline notice row: an orange hand tile, a two-line message that takes the spare width,
 * and a Grant Permission button that runs the given callback. paintEvent draws the orange-tinted
 * rounded background with a faint orange border.
 */
#include "Views/Uninstaller/UninstallPermissionNotice.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallPopoverStyle.hpp"
#include "Views/Uninstaller/UninstallSymbolTile.hpp"
#include "Views/Uninstaller/UninstallText.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

UninstallPermissionNotice::UninstallPermissionNotice(std::function<void()> onOpenPrivacySettings, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(9);
    row->addWidget(new UninstallSymbolTile(UninstallSymbol::hand, S::withOpacity(S::orange(), 0.12), S::orange(), 24, 7, 12));
    row->addWidget(new UninstallText(S::text("Some sandbox data may require Full Disk Access."),
                                     S::font(11, QFont::Medium), S::secondary(), 2),
                   1);
    row->addSpacing(8);
    auto* button = new UninstallButton(S::text("Grant Permission"), UninstallInlineButtonStyle());
    // The callback is moved into the lambda; an empty function makes the button do nothing.
    connect(button, &QAbstractButton::clicked, this, [action = std::move(onOpenPrivacySettings)] {
        if (action) action();
    });
    row->addWidget(button);
}

void UninstallPermissionNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-point border stroke inside the widget and aligned to the
    // pixel grid.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(S::withOpacity(S::orange(), 0.07));
    painter.setPen(QPen(S::withOpacity(S::orange(), 0.14), 1));
    painter.drawRoundedRect(frame, 10, 10);
}

}  // namespace tilio
