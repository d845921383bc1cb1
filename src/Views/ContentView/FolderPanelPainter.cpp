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
#include "Views/ContentView/Core/RoundedRectCoverage.hpp"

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

using Stretched = FolderPanelPainter::Stretched;

// Draws the pieces of `s` that meet `rows` (device rows; null: all), keeping Qt's blends on
// this thread when `rows` is null.
void drawStretchedRows(QPainter& painter, const Stretched& s, const QRect* rows) {
    struct Band {
        int from, to, at, extra;  // image lines [from, to), drawn from line `at`, the one line repeated `extra` times more
    };
    auto bands = [](int size, int cut, int extra) {
        if (extra == 0) return std::vector<Band>{{0, size, 0, 0}};
        return std::vector<Band>{{0, cut, 0, 0}, {cut, cut + 1, cut, extra}, {cut + 1, size, cut + 1 + extra, 0}};
    };
    const auto draw = [&](const QRect& target, auto paint) {
        if (!rows) paintInRowBands(painter, target, paint);
        else if (target.top() <= rows->bottom() && target.bottom() >= rows->top()) paint();
    };
    const QImage& image = s.image;
    for (const Band& y : bands(image.height(), s.row, s.extraRows))
        for (const Band& x : bands(image.width(), s.column, s.extraColumns)) {
            const QPoint at = s.origin + QPoint(x.at, y.at);
            if (x.extra == 0) {
                const QRect target(at, QSize(x.to - x.from, y.to - y.from + y.extra));
                draw(target, [&] { painter.drawImage(target, image, QRect(x.from, y.from, x.to - x.from, y.to - y.from)); });
                continue;
            }
            // The repeated column: each run of equal pixels down it is one filled rectangle.
            for (int r = y.from; r < y.to;) {
                const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(r))[x.from];
                int end = r + 1;
                while (end < y.to && reinterpret_cast<const QRgb*>(image.constScanLine(end))[x.from] == pixel) ++end;
                const QRect target(at.x(), at.y() + r - y.from, x.extra + 1, end - r + y.extra);
                if (qAlpha(pixel) != 0)
                    draw(target, [&] { painter.fillRect(target, QColor::fromRgba(qUnpremultiply(pixel))); });
                r = end;
            }
        }
}

void drawStretched(QPainter& painter, const Stretched& s) {
    const QRect bounds(s.origin, s.image.size() + QSize(s.extraColumns, s.extraRows));
    if (paintInParallelBands(painter, bounds, [&](QPainter& band, const QRect& rows) { drawStretchedRows(band, s, &rows); }))
        return;
    drawStretchedRows(painter, s, nullptr);
}

// Paints a shape drawn for `rect` whose columns between `left` and `right` (and
// rows between `top` and `bottom`, when given), all in `rect`'s coordinates,
// are each the same, and which reaches `reach` outside `rect`. In device pixels
// `raster` writes the shape for a rectangle (in the picture's pixels) into a
// cleared picture; under any other mapping `paint` draws it with the painter.
// `kept` is the picture made last, for the shape `shape` stands for.
template <typename Raster, typename Paint>
void paintStretched(QPainter& painter, Stretched& kept, const FolderPanelPainter::Shape& shape, double left,
                    double right, std::optional<std::pair<double, double>> rows, const QMarginsF& reach, Raster raster,
                    Paint paint) {
    const QRectF& rect = shape.rect;
    painter.save();
    QTransform toDevice;
    if (!FolderPanelPainter::paintInDevicePixels(painter, toDevice)) {
        paint(painter, rect);
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!kept.image.isNull() && kept.shape == shape && kept.toDevice == toDevice) {
        drawStretched(painter, kept);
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
    const QRectF smaller(rect.topLeft(), rect.size() - QSizeF(extraColumns, extraRows) / scale);
    const QRectF covered = toDevice.mapRect(smaller.marginsAdded(reach));
    const QPoint origin(int(std::floor(covered.left())) - 1, int(std::floor(covered.top())) - 1);
    const QPoint last(int(std::ceil(covered.right())) + 1, int(std::ceil(covered.bottom())) + 1);
    Stretched s;
    s.image = QImage(last.x() - origin.x(), last.y() - origin.y(), QImage::Format_ARGB32_Premultiplied);
    raster(s.image, toDevice.mapRect(smaller).translated(-origin), scale);
    s.origin = origin;
    s.column = column - origin.x();
    s.extraColumns = extraColumns;
    s.row = row - origin.y();
    s.extraRows = extraRows;
    s.shape = shape;
    s.toDevice = toDevice;
    kept = std::move(s);
    drawStretched(painter, kept);
    painter.restore();
}

// A colour in premultiplied components from 0 to 1.
struct Premultiplied {
    float r = 0, g = 0, b = 0, a = 0;
};

Premultiplied premultiplied(float r, float g, float b, float a) { return {r * a, g * a, b * a, a}; }

// A vertical gradient's colour at `t` from 0 to 1, blended between its stops in premultiplied form.
Premultiplied gradientAt(std::initializer_list<std::pair<float, Premultiplied>> stops, double t) {
    const auto* previous = stops.begin();
    if (t <= previous->first) return previous->second;
    for (const auto* stop = stops.begin() + 1; stop != stops.end(); previous = stop++) {
        if (t > stop->first) continue;
        const float f = float((t - previous->first) / (stop->first - previous->first));
        const Premultiplied &a = previous->second, &b = stop->second;
        return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
    }
    return previous->second;
}

QRgb pixel(const Premultiplied& c) {
    auto channel = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    return qRgba(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// The coverage of a row of pixels by each shape, outside a span the caller fills itself.
struct CoverageRows {
    std::vector<RoundedRectCoverage> shapes;
    int width = 0;
    std::vector<float> values;

    CoverageRows(std::vector<RoundedRectCoverage> s, int w)
        : shapes(std::move(s)), width(w), values(shapes.size() * size_t(w)) {}
    // The pixels of row `y` that every shape covers whole.
    std::pair<int, int> fullSpan(int y) const {
        std::pair<int, int> span{0, width};
        for (const auto& shape : shapes) {
            const auto [first, last] = shape.fullSpan(y);
            span = {std::max(span.first, first), std::min(span.second, last)};
        }
        return span.second > span.first ? span : std::pair{0, 0};
    }
    void load(int y, std::pair<int, int> skipped) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            float* row = values.data() + i * width;
            shapes[i].row(y, 0, skipped.first, row);
            shapes[i].row(y, skipped.second, width - skipped.second, row + skipped.second);
        }
    }
    const float* operator[](size_t shape) const { return values.data() + shape * width; }
};

RoundedRectCoverage roundedRect(const QRectF& r, double radius) {
    return {r.left(), r.top(), r.right(), r.bottom(), radius};
}

const Premultiplied panelMaterialFill = premultiplied(0.18f, 0.19f, 0.22f, 0.62f);  // ultra-thin material

// The panel's shadow and fill for `rect`, in the picture's pixels at `scale` pixels a point.
void rasterBody(QImage& image, const QRectF& rect, double scale, const FolderPanelPainter::Shape& shape) {
    // The same shadow as `paintShadow`: the smallest copy with the darkness of all six, the rings outside it.
    constexpr int steps = 6;
    const double radius = shape.cornerRadius * scale, blur = shape.shadowBlur * scale, dy = shape.shadowOffsetY * scale;
    const float alpha = float(shape.shadowOpacity / steps * 0.9);
    const float smallestAlpha = float(1 - std::pow(1 - alpha, steps));
    std::vector<RoundedRectCoverage> shapes{roundedRect(rect, radius)};
    for (int i = 1; i <= steps; ++i) {
        const double grow = blur * i / steps;
        shapes.push_back(roundedRect(rect.adjusted(-grow / 2, -grow / 2 + dy, grow / 2, grow / 2 + dy), radius + grow / 2));
    }
    // Where the fill and the smallest copy (so every copy) cover a pixel whole, it is the same.
    const QRgb whole = pixel({panelMaterialFill.r, panelMaterialFill.g, panelMaterialFill.b,
                              panelMaterialFill.a + smallestAlpha * (1 - panelMaterialFill.a)});
    CoverageRows rows(std::vector<RoundedRectCoverage>(shapes.begin(), shapes.begin() + 2), image.width());
    CoverageRows rings(std::vector<RoundedRectCoverage>(shapes.begin() + 2, shapes.end()), image.width());
    for (int y = 0; y < image.height(); ++y) {
        const auto span = rows.fullSpan(y);
        rows.load(y, span);
        rings.load(y, span);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + span.first, line + span.second, whole);
        const float* fill = rows[0];
        const float* smallest = rows[1];
        for (int x = 0; x < image.width(); ++x) {
            if (x == span.first) x = span.second;
            if (x >= image.width()) break;
            float clear = 1 - smallestAlpha * smallest[x];
            for (int i = 0; i < steps - 1; ++i) clear *= 1 - alpha * std::max(0.0f, rings[i][x] - smallest[x]);
            const float f = fill[x], shadow = 1 - clear;
            const Premultiplied c{panelMaterialFill.r * f, panelMaterialFill.g * f, panelMaterialFill.b * f,
                                  panelMaterialFill.a * f + shadow * (1 - panelMaterialFill.a * f)};
            line[x] = pixel(c);
        }
    }
}

// The panel's two edge lines for `rect`, coloured from top to bottom.
void rasterEdges(QImage& image, const QRectF& rect, double scale, const FolderPanelPainter::Shape& shape) {
    // A line of width w along a rounded rectangle covers what lies between its two offsets by w / 2.
    auto line = [&](double inset, double radius, double width) {
        const QRectF path = rect.adjusted(inset, inset, -inset, -inset);
        radius = std::min({radius, path.width() / 2, path.height() / 2});
        const double h = width / 2;
        return std::pair{roundedRect(path.adjusted(-h, -h, h, h), radius + h),
                         roundedRect(path.adjusted(h, h, -h, -h), std::max(0.0, radius - h))};
    };
    const auto [outerOut, outerIn] = line(0.5 * scale, shape.cornerRadius * scale, scale);
    const auto [innerOut, innerIn] = line(scale, std::max(0.0, shape.cornerRadius - 1) * scale, 0.6 * scale);
    CoverageRows rows({outerOut, outerIn, innerOut, innerIn}, image.width());
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Inside the innermost outline both lines are clear.
        auto span = innerIn.fullSpan(y);
        span = {std::clamp(span.first, 0, image.width()), std::clamp(span.second, 0, image.width())};
        std::fill(pixels + span.first, pixels + span.second, 0);
        const double t = (y + 0.5 - rect.top()) / rect.height();
        const Premultiplied outer = gradientAt({{0.0f, premultiplied(1, 1, 1, 0.6f)},
                                                {0.24f, premultiplied(1, 1, 1, 0.2f)},
                                                {0.58f, premultiplied(1, 1, 1, 0.06f)},
                                                {1.0f, premultiplied(0, 0, 0, 0.22f)}},
                                               t);
        const Premultiplied inner = gradientAt({{0.0f, premultiplied(1, 1, 1, 0.18f)},
                                                {0.34f, premultiplied(0, 0, 0, 0)},
                                                {1.0f, premultiplied(0, 0, 0, 0.1f)}},
                                               t);
        rows.load(y, span);
        for (int x = 0; x < image.width(); ++x) {
            if (x == span.first) x = span.second;
            if (x >= image.width()) break;
            const float o = std::max(0.0f, rows[0][x] - rows[1][x]), i = std::max(0.0f, rows[2][x] - rows[3][x]);
            const float under = 1 - inner.a * i;
            pixels[x] = pixel({inner.r * i + outer.r * o * under, inner.g * i + outer.g * o * under,
                               inner.b * i + outer.b * o * under, inner.a * i + outer.a * o * under});
        }
    }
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
    paintStretched(painter, body_, shape, r.left() + radius, r.right() - radius,
                   std::pair(r.top() + std::max(0.0, dy) + radius, r.bottom() + std::min(0.0, dy) - radius),
                   QMarginsF(grow, grow + std::max(0.0, -dy), grow, grow + std::max(0.0, dy)),
                   [&](QImage& image, const QRectF& rect, double scale) { rasterBody(image, rect, scale, shape); },
                   [&](QPainter& p, const QRectF& rect) { paintBodyAt(p, rect, shape); });
}

void FolderPanelPainter::paintEdges(QPainter& painter, const Shape& shape) {
    // The lines' colours run from top to bottom, so only the width is stretched.
    const QRectF& r = shape.rect;
    paintStretched(painter, edges_, shape, r.left() + shape.cornerRadius + 1, r.right() - shape.cornerRadius - 1, std::nullopt,
                   QMarginsF(1, 1, 1, 1),
                   [&](QImage& image, const QRectF& rect, double scale) { rasterEdges(image, rect, scale, shape); },
                   [&](QPainter& p, const QRectF& rect) { paintEdgesAt(p, rect, shape); });
}

}  // namespace tilio
