/*
 * Builds one list row from a display target: an icon column, then a text column. The first text
 * line holds the name, an optional badge and the byte size, and the wrapping path sits below it.
 * App targets show their app icon, and every other target shows a folder symbol. The badge appears
 * only when the caller asks for badges and the target may carry one. The badge and the path label
 * are kept in members for the header's accessors.
 */
#include "Views/Uninstaller/UninstallTargetRow.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Views/Uninstaller/Core/ByteCountFormatter.hpp"
#include "Views/Uninstaller/UninstallIconView.hpp"
#include "Views/Uninstaller/UninstallPopoverStyle.hpp"
#include "Views/Uninstaller/UninstallSymbolTile.hpp"
#include "Views/Uninstaller/UninstallText.hpp"

namespace tilio {

namespace {

using S = UninstallPopoverStyle;

class PermissionBadge : public QWidget {
public:
    PermissionBadge() : text_(S::text("Requires Permission")), font_(S::font(9, QFont::DemiBold)) {
        const QFontMetricsF metrics(font_);
        // Sizes itself once from its text in the bold size-9 font, at 10 pixels wider and 2 taller
        // than the measured text, rounded up.
        setFixedSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 10)),
                     static_cast<int>(std::ceil(metrics.height() + 2)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(S::withOpacity(S::orange(), 0.12));
        // A corner radius of half the height gives a pill shape.
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.setFont(font_);
        painter.setPen(S::orange());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QFont font_;
};

}  // namespace

UninstallTargetRow::UninstallTargetRow(const UninstallDisplayTarget& target, bool showsPermissionBadge, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 9);
    row->setSpacing(10);
    QWidget* icon;
    if (const auto* app = std::get_if<UninstallDisplayTarget::App>(&target.value))
        icon = new UninstallIconView(app->item, 22, false);
    else
        icon = new UninstallSymbolTile(UninstallSymbol::folder, Qt::transparent, S::secondary(), 22, 0, 14);
    // The 1-pixel top offset and the stretch below keep the icon level with the first text line,
    // even when the path wraps onto more lines.
    auto* iconBox = new QVBoxLayout;
    iconBox->setContentsMargins(0, 1, 0, 0);
    iconBox->addWidget(icon);
    iconBox->addStretch(1);
    row->addLayout(iconBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* name = new QHBoxLayout;
    name->setSpacing(6);
    auto* title = new UninstallText(QString::fromStdString(target.title()), S::font(12, QFont::DemiBold), S::primary());
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    name->addWidget(title, 1);
    if (showsPermissionBadge && target.mayCarryPermissionBadge()) {
        badge_ = new PermissionBadge;
        name->addWidget(badge_);
    }
    first->addLayout(name, 1);
    first->addSpacing(8);
    auto* size = new UninstallText(QString::fromStdString(ByteCountFormatter::string(target.byteCount())),
                                   S::font(12, QFont::DemiBold, true), S::secondary());
    size->setMinimumScaleFactor(0.75);
    size->setAlignment(Qt::AlignRight);
    // Never narrower than the size at its smallest scale: a long name or path cannot cut it.
    QFont smallest = S::font(12, QFont::DemiBold, true);
    // The smallest font is the size font scaled by 0.75 to match setMinimumScaleFactor above. It
    // is rounded to whole pixels and never goes below 1.
    smallest.setPixelSize(std::max(1, static_cast<int>(std::lround(smallest.pixelSize() * 0.75))));
    // The floor is the size text's width in that smallest font, or 56 pixels if that is larger.
    size->setMinimumWidth(std::max(56, static_cast<int>(std::ceil(QFontMetricsF(smallest).horizontalAdvance(size->text())))));
    first->addWidget(size);
    texts->addLayout(first);

    const QString rawPath = QString::fromStdString(target.url().string());
    // The label shows the breakable form of the path, while the tooltip keeps the raw string.
    path_ = new QLabel(QString::fromStdString(UninstallDisplayTarget::breakablePath(target.url().string())));
    path_->setWordWrap(true);
    path_->setFont(S::font(11, QFont::Normal, true));
    QPalette palette = path_->palette();
    palette.setColor(QPalette::WindowText, S::secondary());
    path_->setPalette(palette);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path_->setToolTip(rawPath);
    // Ignoring the horizontal hint means a long path wraps instead of widening the row.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);  // a plain policy would drop the wrapped height the label asks for
    path_->setSizePolicy(policy);
    texts->addWidget(path_);
    row->addLayout(texts, 1);
}

}  // namespace tilio
