#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <initializer_list>
#include <string>
#include <utility>

#include "Platform/ContinuousRoundedRect.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Images/Image.hpp"

namespace tilio {

// Paints tiles and their parts into an Image: coordinates in points (origin
// top left), the bitmap at `scale` pixels a point. Text is set at a pixel
// size, so a 13-pixel label is one 16-point line whatever the screen's dots
// per inch.
class TilePainter {
public:
    TilePainter(Size points, double scale);
    TilePainter(const TilePainter&) = delete;
    TilePainter& operator=(const TilePainter&) = delete;

    QPainter& painter() { return painter_; }
    double scale() const { return scale_; }
    Size size() const { return size_; }

    static QPainterPath path(const ContinuousRoundedRect& shape);
    // A gradient from the rectangle's top to its bottom through the given stops.
    static QLinearGradient verticalGradient(const Rect& rect, std::initializer_list<std::pair<double, QColor>> stops);

    void fill(const ContinuousRoundedRect& shape, const QBrush& brush);
    void stroke(const ContinuousRoundedRect& shape, const QBrush& brush, double width);
    void drawImage(const Rect& rect, const Image& image);
    // `colour` over the pixels of `mask` (at `rect`) in proportion to their alpha.
    void fillThroughMask(const Rect& rect, const Image& mask, const QColor& colour);

    struct TextStyle {
        double pixelSize = 13;
        QColor colour = Qt::white;
        QColor shadowColour = QColor::fromRgbF(0, 0, 0, 0.55f);
        double shadowRadius = 2;  // points; 0 draws no shadow
        Point shadowOffset{0, 1};
    };
    // One line centred in `box`, elided in the middle to the box's width; the
    // shadow is the glyphs' own alpha, blurred and tinted.
    void drawLabel(const std::string& text, const Rect& box, const TextStyle& style);

    // Ends painting and hands the pixels over; the painter is spent.
    Image finish();

    static QFont labelFont(double pixelSize);
    // ceil(ascent + descent + leading) of the label font.
    static double lineHeight(double pixelSize);
    static double textWidth(const std::string& text, double pixelSize);

private:
    Size size_;
    double scale_;
    QImage image_;
    QPainter painter_;
};

// A box blur run three times over the alpha of a premultiplied image (close
// to a Gaussian of the same radius), in place.
void blurAlpha(QImage& image, int radiusPixels);

}  // namespace tilio
