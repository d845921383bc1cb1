/*
 * Draws four symbols with QPainter, each scaled from the width of the given box, so a box that is
 * not square is sized by its width alone. Every function saves the painter state first and
 * restores it last, so callers keep their own pen, brush and render hints. The filled symbols are
 * built as path differences, an outline with a shape cut out, and filled in one call. The outlined
 * ones are stroked with the caller's line width.
 */
#include "Views/ContentView/PanelSymbolPainter.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tilio {

void PanelSymbolPainter::magnifyingGlass(QPainter& painter, const QRectF& box, const QColor& color, double lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double s = box.width();
    // The lens starts 8 % in from the top-left corner and spans 62 % of the width, so its centre
    // lies at 0.39 s and its radius is 0.31 s.
    const QRectF lens(box.left() + s * 0.08, box.top() + s * 0.08, s * 0.62, s * 0.62);
    painter.drawEllipse(lens);
    // 0.7071 is cos 45°, so the handle starts on the lens rim at its lower-right diagonal and runs
    // to a point 6 % in from the box's bottom-right corner.
    const QPointF from = lens.center() + QPointF(lens.width() * 0.5 * 0.7071, lens.height() * 0.5 * 0.7071);
    painter.drawLine(from, QPointF(box.right() - s * 0.06, box.bottom() - s * 0.06));
    painter.restore();
}

void PanelSymbolPainter::xmarkCircleFill(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(box);
    // arm is half the cross's reach and bar is half a stroke's thickness: for a 16-point box, arm
    // ≈ 3.04 and bar = 1.2, so each stroke is a 8.48 × 2.4 rounded bar centred on the origin
    // before it is turned.
    const double s = box.width(), arm = s * 0.19, bar = s * 0.075;
    QPainterPath cross;
    const QPointF c = box.center();
    for (double angle : {45.0, -45.0}) {
        QPainterPath stroke;
        stroke.addRoundedRect(QRectF(-arm - bar, -bar, 2 * (arm + bar), 2 * bar), bar, bar);
        QTransform turn;
        turn.translate(c.x(), c.y());
        turn.rotate(angle);
        // Uniting the two turned bars gives one outline, so the cross is cut from the disc as a
        // single shape.
        cross = cross.united(turn.map(stroke));
    }
    painter.fillPath(circle.subtracted(cross), color);
    painter.restore();
}

void PanelSymbolPainter::gearshapeFill(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double outer = box.width() * 0.5, inner = outer * 0.78, hole = outer * 0.3;
    constexpr int teeth = 8;
    QPainterPath gear;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: rise, top, fall, valley, a quarter of its pitch each.
        const double angle = (i - 0.5) * (2 * M_PI / (teeth * 4));
        // Indices 0 and 1 of each group of four sit on the outer radius and 2 and 3 on the inner
        // one, which gives 8 teeth, each 22 % of the radius deep.
        const double radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0) gear.moveTo(point);
        else gear.lineTo(point);
    }
    gear.closeSubpath();
    QPainterPath centre;
    // Subtracting a hole of 30 % of the outer radius leaves the gear as a filled ring.
    centre.addEllipse(c, hole, hole);
    painter.fillPath(gear.subtracted(centre), color);
    painter.restore();
}

void PanelSymbolPainter::squareGrid3x3(QPainter& painter, const QRectF& box, const QColor& color, double lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth));
    painter.setBrush(Qt::NoBrush);
    // The width is split into three cells and two gaps of 8 % each: for an 18-point box, gap =
    // 1.44 and cell = (18 − 2.88) / 3 = 5.04.
    const double gap = box.width() * 0.08;
    const double cell = (box.width() - 2 * gap) / 3;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRectF square(box.left() + column * (cell + gap), box.top() + row * (cell + gap), cell, cell);
            // Insetting by half the line width keeps each square's stroke inside its own cell.
            const double inset = lineWidth * 0.5;
            painter.drawRoundedRect(square.adjusted(inset, inset, -inset, -inset), cell * 0.22, cell * 0.22);
        }
    painter.restore();
}

}  // namespace tilio
