#pragma once

#include <QImage>
#include <QRectF>
#include <QTransform>

class QPainter;

namespace tilio {

// Draws the open folder's glass panel: its soft shadow and fill under the
// members, its edge lines above them. Every shape is a rounded rectangle with
// straight sides, so the drawing is made at the smallest size that still holds
// the corners and stretched to the panel's size on whole device pixels, by
// repeating a row and a column from the middle of the straight sides: the same
// pixels as drawing the panel at full size, for the work of its corners. The
// pictures made for the last shape are kept, so repainting an unchanged panel
// only places them.
class FolderPanelPainter {
public:
    struct Shape {
        QRectF rect;
        double cornerRadius = 0;
        double shadowBlur = 0;
        double shadowOffsetY = 0;
        double shadowOpacity = 0;

        bool operator==(const Shape&) const = default;
    };

    void paintBody(QPainter& painter, const Shape& shape);
    void paintEdges(QPainter& painter, const Shape& shape);

    // Lets the painter draw in device pixels until it is restored, when its mapping is a
    // uniform scale and a move (false and unchanged otherwise): `toDevice` is the mapping replaced.
    static bool paintInDevicePixels(QPainter& painter, QTransform& toDevice);

    // A drawing in device pixels made smaller than it is shown: its column `column`
    // stands for `extraColumns` + 1 columns, its row `row` for `extraRows` + 1 rows.
    struct Stretched {
        QImage image;
        QPoint origin;
        int column = 0, extraColumns = 0;
        int row = 0, extraRows = 0;
        // What it was made for.
        Shape shape;
        QTransform toDevice;
    };

private:
    Stretched body_, edges_;
};

}  // namespace tilio
