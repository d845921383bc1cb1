/*
 * Draws each popover symbol as vector paths centred on the rect's centre. Every coordinate and
 * most pen widths are a fraction of size, so one number scales the whole figure. The painter's
 * state is saved first and restored last, so the pens, brushes and antialiasing set here do not
 * reach the caller's later drawing. Outline symbols share one round-capped stroke, while the
 * filled warning, success and hand set their own pens and brushes.
 */
#include "Views/Uninstaller/UninstallSymbol.hpp"

#include <QPainter>
#include <QPainterPath>

namespace tilio {

void paintUninstallSymbol(QPainter& painter, UninstallSymbol symbol, const QRectF& rect, double size,
                          const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const double s = size;
    // The stroke width is 11% of size with a 1.2 floor: size 14 gives 1.54, and size 8 would give
    // 0.88, so it gets 1.2.
    QPen stroke(colour, std::max(1.2, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (symbol) {
    case UninstallSymbol::folder: {
        // The body is 1.1 sizes wide and 0.74 high, sitting slightly below centre. The tab path
        // starts just under the body's top edge, rises 0.1 above it and rejoins the top 0.48 in.
        const QRectF body(c.x() - s * 0.55, c.y() - s * 0.32, s * 1.1, s * 0.74);
        QPainterPath path;
        path.moveTo(body.left(), body.top() + s * 0.08);
        path.lineTo(body.left(), body.top() - s * 0.1);
        path.lineTo(body.left() + s * 0.38, body.top() - s * 0.1);
        path.lineTo(body.left() + s * 0.48, body.top());
        path.lineTo(body.right(), body.top());
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.drawRoundedRect(body, s * 0.08, s * 0.08);
        break;
    }
    case UninstallSymbol::app: {
        const double side = s * 0.92;
        const QRectF box(c.x() - side / 2, c.y() - side / 2, side, side);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, side * 0.24, side * 0.24);
        // Two strokes meet at an apex 0.24 sides above centre, and a short third stroke crosses
        // just below centre, all inside the rounded square.
        painter.drawLine(QPointF(c.x() - side * 0.22, c.y() + side * 0.18), QPointF(c.x(), c.y() - side * 0.24));
        painter.drawLine(QPointF(c.x(), c.y() - side * 0.24), QPointF(c.x() + side * 0.22, c.y() + side * 0.18));
        painter.drawLine(QPointF(c.x() - side * 0.13, c.y() + side * 0.02), QPointF(c.x() + side * 0.13, c.y() + side * 0.02));
        break;
    }
    case UninstallSymbol::sum: {
        QPainterPath path;
        // One open path runs along the top bar from right to left, down to a middle point just
        // right of centre, out to the lower left, then along the bottom bar.
        path.moveTo(c.x() + s * 0.36, c.y() - s * 0.42);
        path.lineTo(c.x() - s * 0.36, c.y() - s * 0.42);
        path.lineTo(c.x() + s * 0.06, c.y());
        path.lineTo(c.x() - s * 0.36, c.y() + s * 0.42);
        path.lineTo(c.x() + s * 0.36, c.y() + s * 0.42);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        break;
    }
    case UninstallSymbol::warning: {
        QPainterPath triangle;
        triangle.moveTo(c.x(), c.y() - s * 0.5);
        triangle.lineTo(c.x() + s * 0.56, c.y() + s * 0.44);
        triangle.lineTo(c.x() - s * 0.56, c.y() + s * 0.44);
        triangle.closeSubpath();
        // The triangle is filled and stroked with the same round-joined pen, which rounds its
        // corners. The mark is then stroked over it in white, and its dot is a single round-capped
        // point.
        painter.setPen(QPen(colour, s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(colour);
        painter.drawPath(triangle);
        painter.setPen(QPen(Qt::white, s * 0.12, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.x(), c.y() - s * 0.18), QPointF(c.x(), c.y() + s * 0.12));
        painter.drawPoint(QPointF(c.x(), c.y() + s * 0.3));
        break;
    }
    case UninstallSymbol::success: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(c, s * 0.5, s * 0.5);
        painter.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(c.x() - s * 0.22, c.y() + s * 0.01);
        tick.lineTo(c.x() - s * 0.06, c.y() + s * 0.17);
        tick.lineTo(c.x() + s * 0.23, c.y() - s * 0.16);
        // The brush is cleared so the tick's open path is only stroked, not filled.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        break;
    }
    case UninstallSymbol::hand: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const double w = s * 0.16;
        for (int i = 0; i < 4; ++i) {
            // Four bars 0.16 sizes wide step 0.19 apart, starting 0.3 left of centre. The outer
            // two rise to 0.34 above centre and the inner two to 0.46, and all of them end 0.1
            // below centre.
            const double x = c.x() - s * 0.3 + i * (w + s * 0.03);
            const double top = c.y() - s * (i == 0 || i == 3 ? 0.34 : 0.46);
            painter.drawRoundedRect(QRectF(x, top, w, c.y() + s * 0.1 - top), w / 2, w / 2);
        }
        painter.drawRoundedRect(QRectF(c.x() - s * 0.3, c.y() - s * 0.05, s * 0.64, s * 0.52), s * 0.2, s * 0.2);
        QPainterPath thumb;
        thumb.moveTo(c.x() + s * 0.3, c.y() + s * 0.12);
        thumb.lineTo(c.x() + s * 0.48, c.y() - s * 0.08);
        painter.setPen(QPen(colour, w, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(thumb);
        break;
    }
    case UninstallSymbol::chevronUp:
    case UninstallSymbol::chevronDown: {
        // d mirrors the vertical offsets. For up it is -1, so the ends sit 0.2 below centre and
        // the tip 0.2 above; for down it is the reverse.
        const double d = symbol == UninstallSymbol::chevronUp ? -1 : 1;
        painter.setPen(QPen(colour, std::max(1.3, s * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(c.x() - s * 0.4, c.y() - d * s * 0.2);
        path.lineTo(c.x(), c.y() + d * s * 0.2);
        path.lineTo(c.x() + s * 0.4, c.y() - d * s * 0.2);
        painter.drawPath(path);
        break;
    }
    }
    painter.restore();
}

}  // namespace tilio
