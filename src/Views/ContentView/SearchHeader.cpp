/*
 * Lays out and paints the search capsule, and turns clicks on it into onTap or onClear. update
 * takes the query state, works out whether the placeholder and the clear button show, and relays
 * the field only when something changed. layoutField places the SearchTextField between the
 * magnifier and the clear button. The fixed layers are kept in two KeptPictures, while the
 * placeholder and the additive glow are drawn fresh on each paint.
 */
#include "Views/ContentView/SearchHeader.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Support/TilioL10n.hpp"
#include "Views/ContentView/PanelSymbolPainter.hpp"
#include "Views/ContentView/SearchFieldGlassBackground.hpp"
#include "Views/ContentView/SearchTextField.hpp"

namespace tilio {

namespace {
constexpr double horizontalInset = 20;
constexpr double headerSpacing = 10;
constexpr double magnifierSize = 18;
constexpr double clearSize = 16;
constexpr double fieldHeight = 24;
}  // namespace

SearchHeader::SearchHeader(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), field_(new SearchTextField(scheduler, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::IBeamCursor);
}

QRectF SearchHeader::capsule() const {
    // A 300 × 48 widget gives a 292 × 40 capsule at (4, 4).
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

QRectF SearchHeader::clearButtonFrame() const {
    const QRectF c = capsule();
    // With the capsule's right edge at 296, the button's x is 296 − 20 − 16 = 260, and it is
    // centred vertically.
    return {c.right() - horizontalInset - clearSize, c.center().y() - clearSize / 2, clearSize, clearSize};
}

void SearchHeader::update(const std::string& query, bool composing, const std::string& language) {
    const bool clear = !query.empty();
    const bool placeholder = query.empty() && !composing;
    const QString text = QString::fromStdString(TilioL10n::localizedString("Search Applications", language));
    const QString help = QString::fromStdString(TilioL10n::localizedString("Clear search", language));
    // When nothing visible changed, it returns early, so typing that keeps the query non-empty
    // neither relays nor repaints.
    if (clear == showsClearButton_ && placeholder == showsPlaceholder_ && text == placeholder_) return;
    showsClearButton_ = clear;
    showsPlaceholder_ = placeholder;
    placeholder_ = text;
    setToolTip(clear ? help : QString());
    layoutField();
    // The base call is qualified because this class's own update, with query arguments, hides
    // QWidget::update().
    QWidget::update();
}

void SearchHeader::layoutField() {
    const QRectF c = capsule();
    // For a capsule whose left edge is at 4, the field starts at 4 + 20 + 18 + 10 = 52.
    const double left = c.left() + horizontalInset + magnifierSize + headerSpacing;
    double right = c.right() - horizontalInset;
    if (showsClearButton_) right -= clearSize + headerSpacing;
    // The width never falls below 1, so a narrow header never gives the field an empty geometry.
    // toAlignedRect rounds outward to whole pixels.
    field_->setGeometry(QRectF(left, c.center().y() - fieldHeight / 2, std::max(right - left, 1.0), fieldHeight)
                            .toAlignedRect());
}

void SearchHeader::resizeEvent(QResizeEvent*) { layoutField(); }

void SearchHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF c = capsule();
    // The outer stroke lies on the capsule's edge, away from the text, so it is kept with the fill.
    under_.draw(painter, rect(), showsClearButton_, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        SearchFieldGlassBackground::paintBackground(p, c);
        const QRectF magnifier(c.left() + horizontalInset, c.center().y() - magnifierSize / 2, magnifierSize,
                               magnifierSize);
        // The magnifier is drawn one point inside its 18-point square, so it is 16 points wide.
        PanelSymbolPainter::magnifyingGlass(p, magnifier.adjusted(1, 1, -1, -1), QColor(255, 255, 255, 235), 2.2);
        // The mark is drawn in the same frame the clicks test against.
        if (showsClearButton_) PanelSymbolPainter::xmarkCircleFill(p, clearButtonFrame(), QColor(255, 255, 255, 184));
        SearchFieldGlassBackground::paintOverlayStroke(p, c, 0);
    });
    if (showsPlaceholder_) {
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 184));
        const QRect area = field_->geometry();
        // Where the field draws its first character.
        const QRectF text(area.left() + field_->textMargins().left() + 2, area.top(), area.width(), area.height());
        // The placeholder uses 14 px, smaller than the field's own 18 px text.
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, placeholder_);
    }
    // The glow adds to what lies under it, clamped before its coverage applies, which a kept picture cannot give.
    painter.setCompositionMode(SearchFieldGlassBackground::overlayStrokeMode(1));
    SearchFieldGlassBackground::paintOverlayStroke(painter, c, 1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The innermost stroke is drawn last, so it lies over the glow.
    innerLine_.draw(painter, rect(), 0, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        SearchFieldGlassBackground::paintOverlayStroke(p, c, 2);
    });
}

void SearchHeader::mousePressEvent(QMouseEvent* event) {
    QPainterPath shape;
    const QRectF c = capsule();
    // A radius of half the height matches the capsule's round ends as long as the capsule is wider
    // than it is tall.
    shape.addRoundedRect(c, c.height() / 2, c.height() / 2);
    if (event->button() != Qt::LeftButton || !shape.contains(event->position())) {
        event->ignore();  // the panel behind takes it
        return;
    }
    // The clear target grows 6 points on each side, from 16 to 28 square. The press is remembered
    // so the release can decide.
    pressedClear_ = showsClearButton_ && clearButtonFrame().adjusted(-6, -6, 6, 6).contains(event->position());
}

void SearchHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Clearing needs both the press and the release inside the enlarged frame; a press that slides
    // off the button ends as a tap.
    const bool clear = pressedClear_ && clearButtonFrame().adjusted(-6, -6, 6, 6).contains(event->position());
    pressedClear_ = false;
    if (clear) {
        if (onClear) onClear();
        return;
    }
    if (onTap) onTap();
}

}  // namespace tilio
