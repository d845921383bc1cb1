/*
 * Paints one solid-background preset as a clickable swatch. The constructor fixes the widget to
 * sizeHint() and uses name() for the tooltip and accessible name. Enter and leave events set the
 * hover flag, and setSelected() sets the chosen flag. Each calls update() so that paintEvent()
 * redraws from the preset's colour and the two flags.
 */
#include "Views/Settings/SolidPresetButton.hpp"

#include <QPainter>
#include <QPainterPath>

namespace tilio {

SolidPresetButton::SolidPresetButton(TilioSolidBackgroundPreset preset, bool isSelected, QWidget* parent)
    : QAbstractButton(parent), preset_(preset), selected_(isSelected) {
    // A fixed 34 x 24 leaves room for the 30 x 20 swatch scaled by 1.06 on hover (31.8 x 21.2).
    setFixedSize(sizeHint());
    setToolTip(name(preset));
    setAccessibleName(name(preset));
    setCursor(Qt::PointingHandCursor);
}

const char* SolidPresetButton::name(TilioSolidBackgroundPreset preset) {
    switch (preset) {
    case TilioSolidBackgroundPreset::graphite: return "Graphite";
    case TilioSolidBackgroundPreset::slate: return "Slate";
    case TilioSolidBackgroundPreset::navy: return "Navy";
    case TilioSolidBackgroundPreset::moss: return "Moss";
    case TilioSolidBackgroundPreset::plum: return "Plum";
    case TilioSolidBackgroundPreset::ember: return "Ember";
    case TilioSolidBackgroundPreset::custom: return "Custom";
    }
    return "";
}

void SolidPresetButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void SolidPresetButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void SolidPresetButton::setSelected(bool selected) {
    // An unchanged value skips the repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void SolidPresetButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing about the centre makes the hover scale grow the swatch evenly on all sides.
    p.translate(width() / 2.0, height() / 2.0);
    if (hovered_) p.scale(1.06, 1.06);
    const QRectF swatch(-15, -10, 30, 20);
    QPainterPath shape;
    shape.addRoundedRect(swatch, 5, 5);
    const Color c = color(preset_);
    p.fillPath(shape, QColor::fromRgbF(c.red, c.green, c.blue));
    p.save();
    // Clipping to the rounded shape keeps the light top band inside the corners; restore() lifts
    // the clip before the outline is drawn.
    p.setClipPath(shape);
    p.fillRect(QRectF(swatch.left(), swatch.top(), swatch.width(), 8), QColor(255, 255, 255, 41));
    p.restore();
    const QColor outline = palette().color(QPalette::WindowText);
    QColor line = outline;
    // The outline is the text colour at 45% when chosen, 22% otherwise.
    line.setAlphaF(selected_ ? 0.45 : 0.22);
    p.setPen(QPen(line, selected_ ? 1.5 : 1));
    p.drawPath(shape);
    if (selected_) {
        QPen shadow(QColor(0, 0, 0, 140), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // The check is drawn twice: a dark copy half a point lower as a shadow, then white on top.
        QPolygonF check{{-4, 0}, {-1, 3}, {4.5, -3}};
        p.setPen(shadow);
        p.drawPolyline(check.translated(0, 0.5));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(check);
    }
}

}  // namespace tilio
