#include "Platform/Qt/TilePainter.hpp"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"

namespace tilio {

namespace {
// A transparent bitmap on zeroed memory from the system: only the pages painted on are ever written.
QImage transparentImage(int width, int height) {
    void* pixels = std::calloc(static_cast<std::size_t>(width) * height, 4);
    if (!pixels) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    return QImage(static_cast<uchar*>(pixels), width, height, width * 4, QImage::Format_ARGB32_Premultiplied,
                  [](void* p) { std::free(p); }, pixels);
}
}  // namespace

TilePainter::TilePainter(Size points, double scale)
    : size_(points),
      scale_(scale),
      image_(transparentImage(std::max(1, int(std::ceil(points.width * scale))),
                              std::max(1, int(std::ceil(points.height * scale))))) {
    painter_.begin(&image_);
    painter_.scale(scale, scale);
    painter_.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
}

QPainterPath TilePainter::path(const ContinuousRoundedRect& shape) {
    QPainterPath p;
    const auto& points = shape.points();
    if (points.empty()) return p;
    p.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) p.lineTo(points[i].x, points[i].y);
    p.closeSubpath();
    return p;
}

QLinearGradient TilePainter::verticalGradient(const Rect& rect, std::initializer_list<std::pair<double, QColor>> stops) {
    QLinearGradient gradient(rect.midX(), rect.minY(), rect.midX(), rect.maxY());
    for (const auto& [at, colour] : stops) gradient.setColorAt(at, colour);
    return gradient;
}

void TilePainter::fill(const ContinuousRoundedRect& shape, const QBrush& brush) {
    painter_.fillPath(path(shape), brush);
}

void TilePainter::stroke(const ContinuousRoundedRect& shape, const QBrush& brush, double width) {
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter_.strokePath(path(shape), pen);
}

void TilePainter::drawImage(const Rect& rect, const Image& image) {
    if (image.isNull()) return;
    painter_.drawImage(qt::toQt(rect), QtImage::wrap(image));
}

void TilePainter::fillThroughMask(const Rect& rect, const Image& mask, const QColor& colour) {
    if (mask.isNull()) return;
    QImage tinted = QtImage::wrap(mask).copy();
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), colour);
    p.end();
    painter_.drawImage(qt::toQt(rect), tinted);
}

QFont TilePainter::labelFont(double pixelSize) {
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Normal);
    return font;
}

double TilePainter::lineHeight(double pixelSize) {
    const QFontMetricsF metrics(labelFont(pixelSize));
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double TilePainter::textWidth(const std::string& text, double pixelSize) {
    return QFontMetricsF(labelFont(pixelSize)).horizontalAdvance(QString::fromStdString(text));
}

void TilePainter::drawLabel(const std::string& text, const Rect& box, const TextStyle& style) {
    const QFont font = labelFont(style.pixelSize);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle, box.width());
    if (shown.isEmpty()) return;
    const double width = metrics.horizontalAdvance(shown);
    const QPointF baseline(box.midX() - width / 2, box.minY() + (box.height() - (metrics.ascent() + metrics.descent())) / 2 +
                                                       metrics.ascent());
    if (style.shadowRadius > 0 && style.shadowColour.alpha() > 0) {
        // The glyphs alone, in device pixels with room for the blur.
        const int pad = int(std::ceil(style.shadowRadius * scale_)) + 1;
        const QRectF area(box.minX(), box.minY(), box.width(), box.height());
        QImage glyphs(int(std::ceil(area.width() * scale_)) + 2 * pad, int(std::ceil(area.height() * scale_)) + 2 * pad,
                      QImage::Format_ARGB32_Premultiplied);
        glyphs.fill(Qt::transparent);
        {
            QPainter p(&glyphs);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.translate(pad, pad);
            p.scale(scale_, scale_);
            p.translate(-area.left(), -area.top());
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(baseline, shown);
        }
        blurAlpha(glyphs, int(std::lround(style.shadowRadius * scale_ / 2)));
        QPainter tint(&glyphs);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(glyphs.rect(), style.shadowColour);
        tint.end();
        glyphs.setDevicePixelRatio(scale_);
        painter_.drawImage(QPointF(area.left() - pad / scale_ + style.shadowOffset.x,
                                   area.top() - pad / scale_ + style.shadowOffset.y),
                           glyphs);
    }
    painter_.setFont(font);
    painter_.setPen(style.colour);
    painter_.drawText(baseline, shown);
}

Image TilePainter::finish() {
    if (painter_.isActive()) painter_.end();
    return QtImage::adopt(std::move(image_));
}

void blurAlpha(QImage& image, int radius) {
    if (radius <= 0 || image.isNull()) return;
    const int w = image.width(), h = image.height();
    std::vector<int> alpha(std::size_t(w) * h), scratch(alpha.size());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * w + x] = qAlpha(row[x]);
    }
    auto pass = [&](std::vector<int>& from, std::vector<int>& to, bool horizontal) {
        const int lines = horizontal ? h : w, length = horizontal ? w : h;
        const int window = 2 * radius + 1;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> int& {
                i = std::clamp(i, 0, length - 1);
                return horizontal ? from[std::size_t(line) * w + i] : from[std::size_t(i) * w + line];
            };
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += (i < 0 || i >= length) ? 0 : at(i);
            for (int i = 0; i < length; ++i) {
                (horizontal ? to[std::size_t(line) * w + i] : to[std::size_t(i) * w + line]) = sum / window;
                const int out = i - radius, in = i + radius + 1;
                if (out >= 0) sum -= at(out);
                if (in < length) sum += at(in);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(alpha, scratch, true);
        pass(scratch, alpha, false);
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[std::size_t(y) * w + x];
            row[x] = qRgba(0, 0, 0, a);
        }
    }
}

}  // namespace tilio
