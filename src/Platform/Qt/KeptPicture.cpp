/*
 * Keeps a drawing as an image at the device scale and copies it, falling back to drawing directly
 * when the painter is not pixel-aligned.
 */
#include "Platform/Qt/KeptPicture.hpp"

#include <QPaintDevice>
#include <cmath>

namespace tilio {

namespace {

bool isWhole(double value) { return std::abs(value - std::round(value)) < 1e-6; }

}  // namespace

void KeptPicture::draw(QPainter& painter, const QRectF& area, std::uint64_t key, const Paint& paint,
                       QPainter::CompositionMode mode) {
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const QPointF origin = device.map(area.topLeft());
    // Cached pixels only match when scaling is uniform and the area lands on whole pixels: at
    // scale 2, an area 10.5 wide is 21 pixels and is cached, but an origin at 3.25 maps to 6.5 and
    // is drawn directly.
    if (device.type() > QTransform::TxScale || scale <= 0 || device.m22() != scale || !isWhole(origin.x()) ||
        !isWhole(origin.y()) || !isWhole(area.width() * scale) || !isWhole(area.height() * scale)) {
        painter.save();
        painter.setCompositionMode(mode);
        paint(painter);
        painter.restore();
        return;
    }
    // The image is redrawn when the key, the area or the scale changes.
    if (image_.isNull() || key != key_ || area != area_ || image_.devicePixelRatio() != scale) {
        const QSize pixels(int(std::lround(area.width() * scale)), int(std::lround(area.height() * scale)));
        // `expandedTo` keeps an empty area from producing a null image, which would force a redraw
        // on every paint.
        image_ = QImage(pixels.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(scale);
        image_.fill(Qt::transparent);
        QPainter p(&image_);
        // Shifts the area's top-left onto the image's origin; the device pixel ratio keeps painter
        // coordinates in logical units.
        p.translate(-area.topLeft());
        paint(p);
        key_ = key;
        area_ = area;
    }
    painter.save();
    painter.setCompositionMode(mode);
    painter.drawImage(area.topLeft(), image_);
    painter.restore();
}

}  // namespace tilio
