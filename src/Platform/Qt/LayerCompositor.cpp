/*
 * Draws a layer tree with QPainter as it is presented at a given time. Each layer's state maps its
 * own space into its superlayer's, then its clip, background, contents and sublayers are drawn,
 * with opacity multiplied down the tree. render starts in the root's superlayer space,
 * renderContents in a layer's own bounds, and renderToImage in a new transparent image. A y-up
 * flag, toggled by each flipped layer, is passed down so contents images are mirrored to match.
 */
#include "Platform/Qt/LayerCompositor.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Platform/Qt/RowBands.hpp"

namespace tilio {

namespace {

// Maps the layer's own space to its superlayer's.
QTransform layerToSuperlayer(const Layer& layer, const LayerState& state) {
    // QTransform's *= applies the left factor first, so a point is flipped, moved so the anchor
    // point sits at the origin, transformed, then placed at the position. Example: bounds
    // (0,0,100,50), anchor (0.5,0.5), position (200,100): the point (50,25) goes to (0,0), then to
    // (200,100).
    const Rect b = state.bounds;
    QTransform m;
    // The flip maps y to 2·minY+height−y, so minY and maxY swap and the bounds map onto
    // themselves.
    if (layer.isGeometryFlipped()) m = QTransform(1, 0, 0, -1, 0, 2 * b.minY() + b.height());
    m *= QTransform::fromTranslate(-b.minX() - state.anchorPoint.x * b.width(),
                                   -b.minY() - state.anchorPoint.y * b.height());
    m *= qt::toQt(state.transform);
    m *= QTransform::fromTranslate(state.position.x, state.position.y);
    return m;
}

void drawOwn(QPainter& p, const Layer& layer, const LayerState& state, bool yUp, double time);

void drawLayer(QPainter& p, const Layer& layer, double time, bool parentYUp, double parentOpacity) {
    const LayerState state = layer.presentation(time);
    if (state.hidden) return;
    const double opacity = parentOpacity * state.opacity;
    // Skipping here also drops every sublayer, whose opacity could only be lower.
    if (opacity <= 0.001) return;
    p.save();
    p.setTransform(layerToSuperlayer(layer, state), true);
    p.setOpacity(opacity);
    // Two nested flipped layers cancel each other out.
    drawOwn(p, layer, state, parentYUp != layer.isGeometryFlipped(), time);
    p.restore();
}

void drawOwn(QPainter& p, const Layer& layer, const LayerState& state, bool yUp, double time) {
    const QRectF bounds = qt::toQt(state.bounds);
    const double radius = layer.cornerRadius();
    if (layer.masksToBounds()) {
        if (radius > 0) {
            QPainterPath path;
            path.addRoundedRect(bounds, radius, radius);
            p.setClipPath(path, Qt::IntersectClip);
        } else {
            p.setClipRect(bounds, Qt::IntersectClip);
        }
    }
    if (!state.backgroundColor.isClear()) {
        if (radius > 0) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(qt::toQt(state.backgroundColor));
            p.drawRoundedRect(bounds, radius, radius);
            p.restore();
        } else {
            p.fillRect(bounds, qt::toQt(state.backgroundColor));
        }
    }
    if (const Image& contents = layer.contents(); !contents.isNull()) {
        const QImage image = QtImage::wrap(contents);
        p.save();
        if (yUp) p.setTransform(QTransform(1, 0, 0, -1, 0, bounds.top() + bounds.bottom()), true);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        paintInRowBands(p, bounds, [&] { p.drawImage(bounds, image); });
        p.restore();
    }
    // drawLayer set the painter's opacity as an absolute value, so the current one is handed on
    // for sublayers to multiply.
    const double opacity = p.opacity();
    for (const auto& sublayer : layer.sublayers()) drawLayer(p, *sublayer, time, yUp, opacity);
}

}  // namespace

void LayerCompositor::render(QPainter& painter, const Layer& root, double time) {
    drawLayer(painter, root, time, false, painter.opacity());
}

void LayerCompositor::renderContents(QPainter& painter, const Layer& layer, double time) {
    const LayerState state = layer.presentation(time);
    if (state.hidden) return;
    painter.save();
    const bool yUp = layer.isGeometryFlipped();
    const Rect b = state.bounds;
    // Bounds origin to the top left of the area being painted.
    QTransform m;
    // Only the flip and the bounds origin are applied; the anchor, transform, position and opacity
    // are left out.
    if (yUp) m = QTransform(1, 0, 0, -1, 0, 2 * b.minY() + b.height());
    m *= QTransform::fromTranslate(-b.minX(), -b.minY());
    painter.setTransform(m, true);
    drawOwn(painter, layer, state, yUp, time);
    painter.restore();
}

QImage LayerCompositor::renderToImage(const Layer& root, double time, QSize size, double backingScale) {
    // For example, 100×50 points at a scale of 2 gives 200×100 pixels, while the device pixel
    // ratio keeps painter coordinates in points.
    QImage image(size * backingScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(backingScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    render(painter, root, time);
    return image;
}

}  // namespace tilio
