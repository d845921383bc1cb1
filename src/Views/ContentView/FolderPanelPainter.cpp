#include "Views/ContentView/FolderPanelPainter.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Platform/Qt/RowBands.hpp"

namespace tilio {

namespace {

// Below this many repeated pixels the panel is cheaper drawn as it is.
constexpr int minimumStretch = 32;

// A soft shadow under a rounded rectangle: a few widening, fainter copies.
// The copies are nested, so each is drawn as its ring outside the smallest
// one, and the smallest once with the darkness of all of them together: the
// same shadow with far fewer pixels blended.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, double blur, double offsetY, double opacity) {
    painter.save();
    painter.setPen(Qt::NoPen);
    const int steps = 6;
    const double alpha = opacity / steps * 0.9;
    auto copy = [&](int i) {
        const double grow = blur * i / steps;
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(-grow / 2, -grow / 2 + offsetY, grow / 2, grow / 2 + offsetY),
                            radius + grow / 2, radius + grow / 2);
        return path;
    };
    const QPainterPath smallest = copy(1);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(alpha)));
    for (int i = steps; i >= 2; --i) {
        QPainterPath ring = copy(i);
        ring.addPath(smallest);  // odd-even fill: the part outside the smallest copy
        painter.drawPath(ring);
    }
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(1 - std::pow(1 - alpha, steps))));
    painter.drawPath(smallest);
    painter.restore();
}

void paintBodyAt(QPainter& painter, const QRectF& rect, const FolderPanelPainter::Shape& shape) {
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, rect, shape.cornerRadius, shape.shadowBlur, shape.shadowOffsetY, shape.shadowOpacity);
    QPainterPath outline;
    outline.addRoundedRect(rect, shape.cornerRadius, shape.cornerRadius);
    painter.fillPath(outline, QColor::fromRgbF(0.18f, 0.19f, 0.22f, 0.62f));  // ultra-thin material
}

void paintEdgesAt(QPainter& painter, const QRectF& rect, const FolderPanelPainter::Shape& shape) {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient outer(rect.topLeft(), rect.bottomLeft());
    outer.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.6f));
    outer.setColorAt(0.24, QColor::fromRgbF(1, 1, 1, 0.2f));
    outer.setColorAt(0.58, QColor::fromRgbF(1, 1, 1, 0.06f));
    outer.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.22f));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(outer), 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), shape.cornerRadius, shape.cornerRadius);
    QLinearGradient inner(rect.topLeft(), rect.bottomLeft());
    inner.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.18f));
    inner.setColorAt(0.34, QColor::fromRgbF(0, 0, 0, 0));
    inner.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.1f));
    painter.setPen(QPen(QBrush(inner), 0.6));
    const double innerRadius = std::max(0.0, shape.cornerRadius - 1);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), innerRadius, innerRadius);
}

// A drawing in device pixels made smaller than it is shown: its column `column`
// stands for `extraColumns` + 1 columns, its row `row` for `extraRows` + 1 rows.
struct Stretched {
    QImage image;
    QPoint origin;
    int column = 0, extraColumns = 0;
    int row = 0, extraRows = 0;
};

void drawStretched(QPainter& painter, const Stretched& s) {
    struct Band {
        int from, to, at, extra;  // image lines [from, to), drawn from line `at`, the one line repeated `extra` times more
    };
    auto bands = [](int size, int cut, int extra) {
        if (extra == 0) return std::vector<Band>{{0, size, 0, 0}};
        return std::vector<Band>{{0, cut, 0, 0}, {cut, cut + 1, cut, extra}, {cut + 1, size, cut + 1 + extra, 0}};
    };
    const QImage& image = s.image;
    for (const Band& y : bands(image.height(), s.row, s.extraRows))
        for (const Band& x : bands(image.width(), s.column, s.extraColumns)) {
            const QPoint at = s.origin + QPoint(x.at, y.at);
            if (x.extra == 0) {
                const QRect target(at, QSize(x.to - x.from, y.to - y.from + y.extra));
                paintInRowBands(painter, target, [&] {
                    painter.drawImage(target, image, QRect(x.from, y.from, x.to - x.from, y.to - y.from));
                });
                continue;
            }
            // The repeated column: each run of equal pixels down it is one filled rectangle.
            for (int r = y.from; r < y.to;) {
                const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(r))[x.from];
                int end = r + 1;
                while (end < y.to && reinterpret_cast<const QRgb*>(image.constScanLine(end))[x.from] == pixel) ++end;
                const QRect target(at.x(), at.y() + r - y.from, x.extra + 1, end - r + y.extra);
                if (qAlpha(pixel) != 0)
                    paintInRowBands(painter, target,
                                    [&] { painter.fillRect(target, QColor::fromRgba(qUnpremultiply(pixel))); });
                r = end;
            }
        }
}

// Paints with `paint` a shape drawn for `rect` whose columns between `left` and
// `right` (and rows between `top` and `bottom`, when given), all in `rect`'s
// coordinates, are each the same, and which reaches `reach` outside `rect`.
template <typename Paint>
void paintStretched(QPainter& painter, const QRectF& rect, double left, double right,
                    std::optional<std::pair<double, double>> rows, const QMarginsF& reach, Paint paint) {
    painter.save();
    QTransform toDevice;
    if (!FolderPanelPainter::paintInDevicePixels(painter, toDevice)) {
        paint(painter, rect);
        painter.restore();
        return;
    }
    const double scale = toDevice.m11();
    // A repeated line lies a pixel inside the straight part on both sides, so smoothed edges stay out of it.
    auto cut = [](double from, double to) -> std::pair<int, int> {
        const int line = int(std::ceil(from + 1));
        return {line, std::max(0, int(std::floor(to - 2)) - line)};
    };
    const QPointF start = toDevice.map(QPointF(left, rows ? rows->first : 0));
    const QPointF end = toDevice.map(QPointF(right, rows ? rows->second : 0));
    auto [column, extraColumns] = cut(start.x(), end.x());
    auto [row, extraRows] = rows ? cut(start.y(), end.y()) : std::pair<int, int>{0, 0};
    if (extraColumns < minimumStretch) extraColumns = 0;
    if (extraRows < minimumStretch) extraRows = 0;
    if (extraColumns == 0 && extraRows == 0) {
        painter.restore();
        painter.save();
        paint(painter, rect);
        painter.restore();
        return;
    }
    const QRectF smaller(rect.topLeft(), rect.size() - QSizeF(extraColumns, extraRows) / scale);
    const QRectF covered = toDevice.mapRect(smaller.marginsAdded(reach));
    const QPoint origin(int(std::floor(covered.left())) - 1, int(std::floor(covered.top())) - 1);
    const QPoint last(int(std::ceil(covered.right())) + 1, int(std::ceil(covered.bottom())) + 1);
    Stretched s;
    s.image = QImage(last.x() - origin.x(), last.y() - origin.y(), QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    {
        QPainter picture(&s.image);
        picture.setTransform(toDevice * QTransform::fromTranslate(-origin.x(), -origin.y()));
        paintInRowBands(picture, smaller.marginsAdded(reach), [&] { paint(picture, smaller); });
    }
    s.origin = origin;
    s.column = column - origin.x();
    s.extraColumns = extraColumns;
    s.row = row - origin.y();
    s.extraRows = extraRows;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    drawStretched(painter, s);
    painter.restore();
}

}  // namespace

bool FolderPanelPainter::paintInDevicePixels(QPainter& painter, QTransform& toDevice) {
    toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || toDevice.m11() <= 0) return false;
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    return true;
}

void FolderPanelPainter::paintBody(QPainter& painter, const Shape& shape) {
    const QRectF& r = shape.rect;
    const double radius = shape.cornerRadius, grow = shape.shadowBlur / 2 + 1, dy = shape.shadowOffsetY;
    // The shadow's copies are the rectangle grown and moved down, their corners grown as much: all
    // are straight across the same columns, and down the rows the moved and the unmoved share.
    paintStretched(painter, r, r.left() + radius, r.right() - radius,
                   std::pair(r.top() + std::max(0.0, dy) + radius, r.bottom() + std::min(0.0, dy) - radius),
                   QMarginsF(grow, grow + std::max(0.0, -dy), grow, grow + std::max(0.0, dy)),
                   [&](QPainter& p, const QRectF& rect) { paintBodyAt(p, rect, shape); });
}

void FolderPanelPainter::paintEdges(QPainter& painter, const Shape& shape) {
    // The lines' colours run from top to bottom, so only the width is stretched.
    const QRectF& r = shape.rect;
    paintStretched(painter, r, r.left() + shape.cornerRadius + 1, r.right() - shape.cornerRadius - 1, std::nullopt,
                   QMarginsF(1, 1, 1, 1), [&](QPainter& p, const QRectF& rect) { paintEdgesAt(p, rect, shape); });
}

}  // namespace tilio
