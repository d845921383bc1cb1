/*
 * Paints the glass capsule in two passes around a host widget's own painting: a shadow and
 * gradient fill before the content, three outline strokes after it. apply attaches one instance
 * per widget as its direct child, and that instance filters the widget's paint events. The static
 * painters are also called directly by views that compose the layers themselves. The strokes keep
 * a fixed order, and stroke 1 must be drawn with the composition mode that overlayStrokeMode
 * gives.
 */
#include "Views/ContentView/SearchFieldGlassBackground.hpp"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace tilio {

namespace {

QPainterPath capsulePath(const QRectF& rect) {
    QPainterPath path;
    // Half the shorter side makes the ends fully round: a 200 × 32 rect gets radius 16.
    double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor rgb(double r, double g, double b, double opacity) { return QColor::fromRgbF(float(r), float(g), float(b), float(opacity)); }

QLinearGradient verticalGradient(const QRectF& rect, std::initializer_list<std::pair<double, QColor>> stops) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    for (const auto& [at, color] : stops) gradient.setColorAt(at, color);
    return gradient;
}

// The pen and brush set here stay on the painter; the callers' save and restore undo them.
void strokeCapsule(QPainter& painter, const QRectF& rect, double width, const QBrush& brush) {
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsulePath(rect));
}

}  // namespace

SearchFieldGlassBackground::SearchFieldGlassBackground(QWidget* widget) : QObject(widget) {
    widget->installEventFilter(this);
    widget->update();
}

SearchFieldGlassBackground* SearchFieldGlassBackground::apply(QWidget* widget) {
    if (!widget) return nullptr;
    // An instance already installed is returned, so repeated calls never add a second filter that
    // would paint the capsule twice.
    if (auto* existing = widget->findChild<SearchFieldGlassBackground*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SearchFieldGlassBackground(widget);
}

void SearchFieldGlassBackground::paintBackground(QPainter& painter, const QRectF& capsule) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow, black 5.5 %, 1 point down, about 1.2 points of blur.
    for (double spread : {1.2, 0.6, 0.0}) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.055 / 3)));
        painter.drawPath(capsulePath(capsule.adjusted(-spread, -spread + 1, spread, spread + 1)));
    }
    painter.setBrush(verticalGradient(capsule, {{0.0, rgb(1, 1, 1, 0.03)}, {0.55, rgb(0, 0, 0, 0.018)}, {1.0, rgb(0, 0, 0, 0.04)}}));
    painter.drawPath(capsulePath(capsule));
    painter.restore();
}

void SearchFieldGlassBackground::paintOverlays(QPainter& painter, const QRectF& capsule) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Each stroke sets its own composition mode, and the final restore gives the caller back its
    // mode.
    for (int stroke = 0; stroke < overlayStrokeCount; ++stroke) {
        painter.setCompositionMode(overlayStrokeMode(stroke));
        paintOverlayStroke(painter, capsule, stroke);
    }
    painter.restore();
}

QPainter::CompositionMode SearchFieldGlassBackground::overlayStrokeMode(int stroke) {
    // Only stroke 1, the inner glow, is added with Plus; strokes 0 and 2 blend normally.
    return stroke == 1 ? QPainter::CompositionMode_Plus : QPainter::CompositionMode_SourceOver;
}

void SearchFieldGlassBackground::paintOverlayStroke(QPainter& painter, const QRectF& capsule, int stroke) {
    switch (stroke) {
    case 0:
        strokeCapsule(painter, capsule, 0.78,
                      verticalGradient(capsule, {{0.0, rgb(1, 1, 1, 0.82)},
                                                 {0.12, rgb(0.66, 0.91, 1.0, 0.62)},
                                                 {0.48, rgb(0.45, 0.78, 0.95, 0.46)},
                                                 {0.88, rgb(0.70, 0.93, 1.0, 0.58)},
                                                 {1.0, rgb(1, 1, 1, 0.66)}}));
        break;
    case 1: {
        // The outer 0.78-wide stroke reaches 0.39 inward, so this stroke, centred 0.85 in and 0.48
        // wide, covers 0.61 to 1.09 and stays just clear of it.
        const QRectF inner = capsule.adjusted(0.85, 0.85, -0.85, -0.85);
        strokeCapsule(painter, inner, 0.48,
                      verticalGradient(inner, {{0.0, rgb(1, 1, 1, 0.46)},
                                               {0.18, rgb(0.78, 0.96, 1.0, 0.18)},
                                               {0.42, Qt::transparent},
                                               {0.62, Qt::transparent},
                                               {0.82, rgb(0.80, 0.97, 1.0, 0.20)},
                                               {1.0, rgb(1, 1, 1, 0.36)}}));
        break;
    }
    default:
        // Any index other than 0 and 1 draws the dark innermost line, centred 1.45 points in.
        strokeCapsule(painter, capsule.adjusted(1.45, 1.45, -1.45, -1.45), 0.35, QBrush(rgb(0, 0, 0, 0.08)));
        break;
    }
}

bool SearchFieldGlassBackground::eventFilter(QObject* watched, QEvent* event) {
    // Only paint events for the host widget are handled. painting_ keeps the filter from handling
    // the event again while the widget paints itself.
    if (event->type() != QEvent::Paint || painting_ || watched != parent()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Inset by the outer stroke's half width so the whole capsule stays inside the widget.
    QRectF capsule = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    {
        // The painter is scoped so it ends before the widget paints, because a paint device can
        // have only one active painter at a time.
        QPainter painter(widget);
        paintBackground(painter, capsule);
    }
    painting_ = true;
    // The event goes straight to the widget's own handler, so its content lands between the two
    // layers.
    static_cast<QObject*>(widget)->event(event);
    painting_ = false;
    {
        QPainter painter(widget);
        paintOverlays(painter, capsule);
    }
    // Returning true stops Qt from delivering the event again, which would paint the content over
    // the strokes.
    return true;
}

}  // namespace tilio
