/*
 * Builds a popover's header row: a 44-point shadowed icon, a title over a subtitle that share the
 * remaining width, and an optional accessory at the right. UninstallAccessoryTile paints the small
 * tinted square with a warning or success symbol that can serve as that accessory.
 */
#include "Views/Uninstaller/UninstallHeader.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Uninstaller/UninstallIconView.hpp"
#include "Views/Uninstaller/UninstallPopoverStyle.hpp"
#include "Views/Uninstaller/UninstallSymbol.hpp"
#include "Views/Uninstaller/UninstallText.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

UninstallHeader::UninstallHeader(const LaunchItem& item, const QString& title, const QString& subtitle,
                                 QWidget* accessory, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Top alignment keeps the icon level with the title when the texts wrap to more lines than the
    // icon is tall.
    row->addWidget(new UninstallIconView(item, 44, true), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    title_ = new UninstallText(title, S::font(20, QFont::DemiBold), S::primary(), 2);
    subtitle_ = new UninstallText(subtitle, S::font(12), S::secondary(), 2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    // Stretch 1 gives the text column all spare width, so the accessory keeps its own size at the
    // right edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    // Without an accessory the row simply ends after the 8-point spacing.
    if (accessory) row->addWidget(accessory, 0, Qt::AlignTop);
}

UninstallAccessoryTile::UninstallAccessoryTile(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFixedSize(36, 36);
}

void UninstallAccessoryTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the two kinds exist, so anything but warning is drawn green, with the slightly larger
    // 21-point symbol below.
    const QColor colour = kind_ == Kind::warning ? S::orange() : S::green();
    painter.setPen(Qt::NoPen);
    painter.setBrush(S::withOpacity(colour, 0.12));
    painter.drawRoundedRect(rect(), 10, 10);
    if (kind_ == Kind::warning) paintUninstallSymbol(painter, UninstallSymbol::warning, rect(), 19, colour);
    else paintUninstallSymbol(painter, UninstallSymbol::success, rect(), 21, colour);
}

}  // namespace tilio
