#pragma once

#include <QPainter>
#include <QRectF>
#include <QTransform>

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

}  // namespace tilio
