/*
 * Paints tiles into a premultiplied ARGB32 bitmap whose size is the point size times the scale.
 * One QPainter is scaled so that callers work in points. Shapes become closed polygon paths, and
 * images and tinted masks are drawn into point rectangles. Labels are set in a pixel-sized font,
 * elided in the middle and centred, with an optional shadow made from the glyphs' own alpha after
 * blurAlpha's three box passes. finish ends the painter and hands the bitmap to an Image.
 */
#include "Platform/Qt/TilePainter.hpp"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"

namespace tilio {

namespace {
// A transparent bitmap on zeroed memory from the system: only the pages painted on are ever written.
QImage transparentImage(int width, int height) {
    // Zeroed memory is already transparent black in premultiplied ARGB32, so no fill pass is
    // needed.
    void* pixels = std::calloc(static_cast<std::size_t>(width) * height, 4);
    // If that allocation fails, Qt allocates the image and fills it instead.
    if (!pixels) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    // The stride has no padding, and the cleanup frees the block when the last QImage sharing it
    // goes.
    return QImage(static_cast<uchar*>(pixels), width, height, width * 4, QImage::Format_ARGB32_Premultiplied,
                  [](void* p) { std::free(p); }, pixels);
}
}  // namespace

// 100x50 points at scale 1.5 give a 150x75 bitmap. Fractions round up (10.2 points × 1.5 = 15.3 →
// 16), and an empty size still gets one pixel. image_ is declared before painter_, so it exists
// before begin.
TilePainter::TilePainter(Size points, double scale)
    : size_(points),
      scale_(scale),
      image_(transparentImage(std::max(1, int(std::ceil(points.width * scale))),
                              std::max(1, int(std::ceil(points.height * scale))))) {
    painter_.begin(&image_);
    // From here on every coordinate, pen width and font placement on painter_ is in points.
    painter_.scale(scale, scale);
    painter_.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
}

// Joins the shape's points with straight segments. An empty shape gives an empty path, so fill and
// stroke draw nothing.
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
    // Runs along the vertical midline, so a stop at 0.5 sits at mid-height.
    QLinearGradient gradient(rect.midX(), rect.minY(), rect.midX(), rect.maxY());
    for (const auto& [at, colour] : stops) gradient.setColorAt(at, colour);
    return gradient;
}

void TilePainter::fill(const ContinuousRoundedRect& shape, const QBrush& brush) {
    painter_.fillPath(path(shape), brush);
}

void TilePainter::stroke(const ContinuousRoundedRect& shape, const QBrush& brush, double width) {
    // The width is in points because painter_ is scaled. A miter limit of 10 keeps the corners
    // sharp except at very narrow angles.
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
    // Tints a deep copy. SourceIn keeps each mask pixel's alpha and replaces its colour with
    // `colour`.
    QImage tinted = QtImage::wrap(mask).copy();
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), colour);
    p.end();
    painter_.drawImage(qt::toQt(rect), tinted);
}

QFont TilePainter::labelFont(double pixelSize) {
    QFont font;
    // Rounded to whole pixels with a minimum of 1: 12.6 → 13, 0.3 → 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Normal);
    return font;
}

double TilePainter::lineHeight(double pixelSize) {
    const QFontMetricsF metrics(labelFont(pixelSize));
    // Ascent 12.1 plus descent 3.2 plus leading 0 gives 16.
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double TilePainter::textWidth(const std::string& text, double pixelSize) {
    return QFontMetricsF(labelFont(pixelSize)).horizontalAdvance(QString::fromStdString(text));
}

void TilePainter::drawLabel(const std::string& text, const Rect& box, const TextStyle& style) {
    const QFont font = labelFont(style.pixelSize);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle, box.width());
    // The box is too narrow for even an ellipsis, or the text is empty.
    if (shown.isEmpty()) return;
    const double width = metrics.horizontalAdvance(shown);
    // Centres ascent plus descent in the box: top 0, height 20, ascent 12 and descent 3 put the
    // baseline at 14.5.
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
            // Maps the box's top left to (pad, pad), so the glyphs land where they would on
            // painter_, in device pixels.
            p.translate(-area.left(), -area.top());
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(baseline, shown);
        }
        // Half the shadow radius in device pixels, over three passes: 2 points at scale 2 blur
        // with radius 2.
        blurAlpha(glyphs, int(std::lround(style.shadowRadius * scale_ / 2)));
        QPainter tint(&glyphs);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(glyphs.rect(), style.shadowColour);
        tint.end();
        // With this ratio, painter_ draws the image at point size. Pulling the position back by
        // pad / scale_ lines the glyphs up again.
        glyphs.setDevicePixelRatio(scale_);
        painter_.drawImage(QPointF(area.left() - pad / scale_ + style.shadowOffset.x,
                                   area.top() - pad / scale_ + style.shadowOffset.y),
                           glyphs);
    }
    // The text is drawn after the shadow, so it sits on top.
    painter_.setFont(font);
    painter_.setPen(style.colour);
    painter_.drawText(baseline, shown);
}

Image TilePainter::finish() {
    // The check stops a second call from ending the painter twice.
    if (painter_.isActive()) painter_.end();
    return QtImage::adopt(std::move(image_));
}

// A radius of 0 or less, or a null image, does nothing. Otherwise every pixel becomes black at its
// blurred alpha, and the colour channels are dropped.
void blurAlpha(QImage& image, int radius) {
    if (radius <= 0 || image.isNull()) return;
    const int w = image.width(), h = image.height();
    const int window = 2 * radius + 1;
    // Each pass averages the window around a pixel, pixels past the edge counting as zero, rounded down.
    // Averages never exceed 255, so a pass keeps bytes and divides through a table.
    std::vector<std::uint8_t> alpha(std::size_t(w) * h), scratch(alpha.size());
    // Holds sum / window for every possible sum. With window 5 it runs to 1275 → 255, and a sum of
    // 7 → 1.
    std::vector<std::uint8_t> quotient(std::size_t(255) * window + 1);
    for (std::size_t sum = 0; sum < quotient.size(); ++sum) quotient[sum] = std::uint8_t(sum / std::size_t(window));
    std::vector<int> sums(std::size_t(std::max(w, 1)));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * w + x] = std::uint8_t(qAlpha(row[x]));
    }
    auto horizontal = [&](const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to) {
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = from.data() + std::size_t(y) * w;
            std::uint8_t* out = to.data() + std::size_t(y) * w;
            int sum = 0;
            // Starts with the window around x = 0; the pixels left of the edge add nothing.
            for (int i = 0; i <= radius && i < w; ++i) sum += in[i];
            for (int x = 0; x < w; ++x) {
                out[x] = quotient[std::size_t(sum)];
                // After writing x, drops x − radius and adds x + radius + 1, which leaves the
                // window around x + 1.
                if (x - radius >= 0) sum -= in[x - radius];
                if (x + radius + 1 < w) sum += in[x + radius + 1];
            }
        }
    };
    // All columns at once, a row at a time.
    auto vertical = [&](const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int i = 0; i <= radius && i < h; ++i) {
            const std::uint8_t* in = from.data() + std::size_t(i) * w;
            for (int x = 0; x < w; ++x) sums[std::size_t(x)] += in[x];
        }
        for (int y = 0; y < h; ++y) {
            std::uint8_t* out = to.data() + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) out[x] = quotient[std::size_t(sums[std::size_t(x)])];
            if (y - radius >= 0) {
                const std::uint8_t* in = from.data() + std::size_t(y - radius) * w;
                for (int x = 0; x < w; ++x) sums[std::size_t(x)] -= in[x];
            }
            if (y + radius + 1 < h) {
                const std::uint8_t* in = from.data() + std::size_t(y + radius + 1) * w;
                for (int x = 0; x < w; ++x) sums[std::size_t(x)] += in[x];
            }
        }
    };
    // Each round reads alpha and writes scratch, then reads scratch and writes alpha, so the
    // result ends in alpha.
    for (int round = 0; round < 3; ++round) {
        horizontal(alpha, scratch);
        vertical(scratch, alpha);
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* a = alpha.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) row[x] = qRgba(0, 0, 0, a[x]);
    }
}

}  // namespace tilio
