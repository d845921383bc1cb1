#pragma once

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <functional>
#include <memory>

#include "Platform/Qt/PainterThreads.hpp"

namespace tilio {

// Qt's raster engine hands a blend of 96 or more rows to its thread pool, and
// on a busy machine the hand-offs cost more than they save. Draws with `draw`,
// whose drawing lies in `bounds` (the painter's coordinates), clipped to bands
// of fewer device rows so that every blend stays on the calling thread; the
// pixels are the same.
template <typename Draw>
void paintInRowBands(QPainter& painter, const QRectF& bounds, Draw draw) {
    constexpr int bandRows = 64;
    const QTransform toDevice = painter.deviceTransform();
    const QRect device = toDevice.mapRect(bounds).toAlignedRect();
    if (toDevice.type() > QTransform::TxScale || device.height() <= bandRows) {
        draw();
        return;
    }
    const QTransform fromDevice = toDevice.inverted();
    for (int y = device.top(); y <= device.bottom(); y += bandRows) {
        painter.save();
        painter.setClipRect(fromDevice.mapRect(QRectF(device.left(), y, device.width(), bandRows)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

namespace detail {

// One parallel drawing: the target image and the painter state every band is drawn in.
struct BandRun {
    std::function<void(QPainter&, const QRect&)> drawBand;
    uchar* bits = nullptr;
    int width = 0, height = 0;
    qsizetype bytesPerLine = 0;
    QImage::Format format = QImage::Format_Invalid;
    QRegion clip;  // device pixels; empty: none
    QTransform transform;
    QPainter::RenderHints hints;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    qreal opacity = 1;
    QRect area;  // device pixels being drawn
    int rows = 64;
    int count = 0;

    QRect band(int index) const {
        const int top = area.top() + index * rows;
        return QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top));
    }

    void work(int index, const std::function<int()>& take) const {
        QImage target(bits, width, height, bytesPerLine, format);
        QPainter painter(&target);
        painter.setRenderHints(hints);
        painter.setCompositionMode(mode);
        painter.setOpacity(opacity);
        for (; index >= 0; index = take()) {
            const QRect rows = band(index);
            painter.save();
            painter.setClipRect(rows);
            if (!clip.isEmpty()) painter.setClipRegion(clip, Qt::IntersectClip);
            painter.setTransform(transform);
            drawBand(painter, rows);
            painter.restore();
        }
    }
};

}  // namespace detail

// Draws with `draw(QPainter&, const QRect& deviceRows)`, whose drawing lies in
// `bounds` (the painter's coordinates), in bands of device rows on worker
// threads and the calling thread at once, each band with a painter of its own
// on the same image, in the state of `painter` and clipped to the band; the
// pixels are the same as drawing it all with `painter`. False, drawing
// nothing, when the painter's target is not an image or it clips.
template <typename Draw>
bool paintInParallelBands(QPainter& painter, const QRectF& bounds, Draw draw) {
    constexpr int bandRows = 64;
    constexpr qint64 minimumThreadPixels = 512 * 1024;
    // A widget's painter draws into the window's image through a redirection: the engine holds the image.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || engine->type() != QPaintEngine::Raster ||
        painter.hasClipping())
        return false;
    auto* image = static_cast<QImage*>(device);
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale) return false;
    auto run = std::make_unique<detail::BandRun>();
    run->clip = engine->systemClip();
    run->area = toDevice.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image->rect());
    if (!run->clip.isEmpty()) run->area = run->area.intersected(run->clip.boundingRect());
    if (run->area.isEmpty()) return true;
    // Bands of rows few enough that Qt keeps each blend on the thread drawing it, taken as
    // threads free up, so a thread that starts late holds the drawing up for one band only;
    // as many threads as the drawing has half millions of pixels, so a small one stays here.
    const qint64 pixels = qint64(run->area.width()) * run->area.height();
    const int threads = int(std::clamp<qint64>(pixels / minimumThreadPixels, 1, PainterThreads::threadCount()));
    run->rows = bandRows;
    run->count = (run->area.height() + bandRows - 1) / bandRows;
    run->drawBand = [&draw](QPainter& p, const QRect& rows) { draw(p, rows); };
    // The painter has made the image its own already; this does not copy.
    run->bits = const_cast<uchar*>(image->constBits());
    run->width = image->width();
    run->height = image->height();
    run->bytesPerLine = image->bytesPerLine();
    run->format = image->format();
    run->transform = toDevice;
    run->hints = painter.renderHints();
    run->mode = painter.compositionMode();
    run->opacity = painter.opacity();
    PainterThreads::run(
        run->count, [&run](int first, const std::function<int()>& take) { run->work(first, take); }, threads);
    return true;
}

}  // namespace tilio
