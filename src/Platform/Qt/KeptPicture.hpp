#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <cstdint>
#include <functional>

namespace tilio {

// A drawing that rarely changes, kept as a picture at the device's pixel
// scale and copied on each paint instead of being drawn again: antialiased
// shapes and strokes cost far more than a copy of their pixels. The picture
// is drawn anew when `key` or the scale changes; where the painter is not
// aligned with the device's pixel grid, the drawing is done directly.
class KeptPicture {
public:
    using Paint = std::function<void(QPainter&)>;

    // Draws what `paint` draws inside `area` (the painter's coordinates) with
    // `mode`, which only some modes allow: those where drawing a picture of
    // the drawing gives the drawing (SourceOver and Plus).
    void draw(QPainter& painter, const QRectF& area, std::uint64_t key, const Paint& paint,
              QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
    void clear() { image_ = {}; }

private:
    QImage image_;
    QRectF area_;
    std::uint64_t key_ = 0;
};

}  // namespace tilio
