#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace tilio {

// The few symbol pictures the panel's header and cards show, drawn as paths
// filling `box` (the symbol's point size square): a magnifier, a filled
// circle with a cross cut out, a filled gear and a 3 × 3 grid of squares.
class PanelSymbolPainter {
public:
    static void magnifyingGlass(QPainter& painter, const QRectF& box, const QColor& color, double lineWidth);
    static void xmarkCircleFill(QPainter& painter, const QRectF& box, const QColor& color);
    static void gearshapeFill(QPainter& painter, const QRectF& box, const QColor& color);
    static void squareGrid3x3(QPainter& painter, const QRectF& box, const QColor& color, double lineWidth);
};

}  // namespace tilio
