/*
 * Turns a symbol name into a QIcon. icon() looks the name up in a table of desktop theme icon
 * names and returns the theme's icon when the theme has one; otherwise, and always through
 * drawn(), the symbol is painted here. drawn() renders the same 20 x 20 figure into a 1x and a 2x
 * pixmap with a 1.5-wide round-capped pen in the given colour, and draw() picks the figure by
 * comparing the name against each known symbol in turn. Names with no theme entry, such as the
 * shields, the hand, the filled check and the filled trash, are only ever drawn.
 */
#include "Views/Settings/SettingsSymbol.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <utility>

namespace tilio::SettingsSymbol {

namespace {

// Maps symbol names to theme icon names; only these ten symbols can come from the theme, and the
// first matching entry wins.
constexpr std::pair<std::string_view, const char*> themeNames[] = {
    {"gearshape", "preferences-system"},
    {"paintbrush", "preferences-desktop-theme"},
    {"trash", "user-trash"},
    {"eye.slash", "view-hidden"},
    {"shippingbox", "package-x-generic"},
    {"info.circle", "help-about"},
    {"arrow.down.circle.fill", "software-update-available"},
    {"questionmark.circle", "help-browser"},
    {"plus", "list-add"},
    {"photo", "image-x-generic"},
};

// Draws with the pen set by drawn(). Filled figures take that pen's colour as their fill, and
// changes to pen, brush or font last only for this painter, because each pixmap gets a fresh one.
void draw(QPainter& p, std::string_view name) {
    // A 20 x 20 canvas.
    if (name == "gearshape") {
        // Eight teeth at 45° steps, from radius 6 to 8.5 about the centre; for example, i = 2
        // gives a = π/2 and a tooth from (10, 16) to (10, 18.5).
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(10 + 6 * std::cos(a), 10 + 6 * std::sin(a)),
                       QPointF(10 + 8.5 * std::cos(a), 10 + 8.5 * std::sin(a)));
        }
        // The outer ring meets the teeth's inner ends; the inner circle is the gear's hole.
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
    } else if (name == "paintbrush") {
        // The handle runs diagonally from the upper right down to where the bristle tip begins.
        p.drawLine(QPointF(16.5, 3.5), QPointF(8, 12));
        QPainterPath tip;
        tip.moveTo(8, 11);
        // Two cubics make a teardrop tip that ends at (9.5, 12.5), next to its start at (8, 11);
        // drawPath strokes it with the current pen.
        tip.cubicTo(4, 11, 5, 16, 3, 17);
        tip.cubicTo(7, 17.5, 10, 15, 9.5, 12.5);
        p.drawPath(tip);
    } else if (name == "trash") {
        // Lid line first, then the small handle on top of it, then the body with two vertical
        // ribs.
        p.drawLine(QPointF(3.5, 5), QPointF(16.5, 5));
        p.drawRect(QRectF(8, 2.5, 4, 2.5));
        p.drawRoundedRect(QRectF(5, 5, 10, 12.5), 1.5, 1.5);
        p.drawLine(QPointF(8.5, 8), QPointF(8.5, 15));
        p.drawLine(QPointF(11.5, 8), QPointF(11.5, 15));
    } else if (name == "eye.slash") {
        QPainterPath eye;
        eye.moveTo(2, 10);
        // Quadratics through control points above and below the centre trace an almond from (2,
        // 10) to (18, 10); the slash then crosses it from lower left to upper right.
        eye.quadTo(10, 2, 18, 10);
        eye.quadTo(10, 18, 2, 10);
        p.drawPath(eye);
        p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
        p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
    } else if (name == "shippingbox") {
        // Hexagonal outline; the polyline and the vertical line draw the top edges meeting at (10,
        // 9.5) and the front edge.
        QPolygonF box{{10, 2.5}, {17, 6}, {17, 14}, {10, 17.5}, {3, 14}, {3, 6}};
        p.drawPolygon(box);
        p.drawPolyline(QPolygonF{{3, 6}, {10, 9.5}, {17, 6}});
        p.drawLine(QPointF(10, 9.5), QPointF(10, 17.5));
    } else if (name == "info.circle" || name == "questionmark.circle") {
        // The glyph is laid out in the whole 20 x 20 canvas at 11 px bold, so it is centred inside
        // the radius-8 ring.
        p.drawEllipse(QPointF(10, 10), 8, 8);
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, name == "info.circle" ? "i" : "?");
    } else if (name == "arrow.down.circle.fill") {
        // The disc takes the pen's colour as its brush and keeps its stroke, so it covers about
        // 8.5 plus half the 1.5 pen. The white arrow is then drawn over it.
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
        QPen white(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(10, 5.5), QPointF(10, 14));
        p.drawPolyline(QPolygonF{{6.5, 10.5}, {10, 14}, {13.5, 10.5}});
    } else if (name == "shield" || name == "checkmark.shield.fill") {
        // Four cubics, symmetric about x = 10, close the outline back at (10, 2). The plain name
        // strokes it; the filled name fills it and adds a white check.
        QPainterPath shield;
        shield.moveTo(10, 2);
        shield.cubicTo(12.5, 3.5, 15, 4, 17, 4);
        shield.cubicTo(17, 11, 15, 15.5, 10, 18);
        shield.cubicTo(5, 15.5, 3, 11, 3, 4);
        shield.cubicTo(5, 4, 7.5, 3.5, 10, 2);
        if (name == "shield") {
            p.drawPath(shield);
        } else {
            p.fillPath(shield, p.pen().color());
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{{6.5, 10}, {9, 12.5}, {13.5, 7.5}});
        }
    } else if (name == "checkmark.circle.fill") {
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{{6, 10.5}, {8.8, 13.2}, {14, 7.2}});
    } else if (name == "hand.raised.fill") {
        QPainterPath hand;
        // A palm, four fingers and a thumb. The outer fingers start at y = 4 and the middle ones
        // at 2.5. simplified() merges the overlapping rounded rects into one outline, because the
        // path's default odd-even rule would leave the overlaps unfilled.
        hand.addRoundedRect(QRectF(5, 8, 10, 10), 3.5, 3.5);
        for (double x : {5.0, 7.6, 10.2, 12.8})
            hand.addRoundedRect(QRectF(x, x == 5.0 || x == 12.8 ? 4 : 2.5, 2.2, 9), 1.1, 1.1);
        hand.addRoundedRect(QRectF(13.5, 9, 2.2, 6), 1.1, 1.1);
        p.fillPath(hand.simplified(), p.pen().color());
    } else if (name == "trash.fill") {
        // The filled variant uses only fills in the pen's colour: lid, handle and can, with no
        // stroke.
        const QColor color = p.pen().color();
        p.fillRect(QRectF(3.5, 4, 13, 1.8), color);
        p.fillRect(QRectF(8, 2.2, 4, 2), color);
        QPainterPath can;
        can.addRoundedRect(QRectF(5, 6.5, 10, 11), 1.5, 1.5);
        p.fillPath(can, color);
    } else if (name == "plus") {
        p.drawLine(QPointF(10, 4), QPointF(10, 16));
        p.drawLine(QPointF(4, 10), QPointF(16, 10));
    } else if (name == "photo") {
        p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 2, 2);
        p.drawEllipse(QPointF(13, 7.8), 1.4, 1.4);
        p.drawPolyline(QPolygonF{{2.8, 14.5}, {7.5, 9.5}, {11, 13}, {13, 11}, {17.2, 15}});
    } else {
        // Any name not matched above, including an empty one, gets this rounded square.
        p.drawRoundedRect(QRectF(4, 4, 12, 12), 3, 3);
    }
}

}  // namespace

// Builds 20 px and 40 px pixmaps so the icon has a sharp image at both scales. Each starts
// transparent, because a new QPixmap's contents are undefined.
QIcon drawn(std::string_view name, const QColor& color) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(20 * scale, 20 * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling by 2 makes the 20-unit drawing fill the 40 px pixmap.
        p.scale(scale, scale);
        p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        draw(p, name);
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A theme icon ignores `color`; only the drawn fallback uses it.
QIcon icon(std::string_view name, const QColor& color) {
    for (const auto& [symbol, theme] : themeNames)
        if (symbol == name && QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
    return drawn(name, color);
}

}  // namespace tilio::SettingsSymbol
