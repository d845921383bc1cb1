#pragma once

#include <QObject>
#include <QPainter>
#include <QRectF>

class QWidget;

namespace tilio {

// The glass capsule behind the search header and a tile's rename editor: a
// faint gradient fill and shadow behind the content, three outline strokes
// over it. Applied to a widget it paints both around the widget's own paint.
class SearchFieldGlassBackground : public QObject {
    Q_OBJECT
public:
    // Installs the capsule on `widget` (it becomes the widget's child).
    static SearchFieldGlassBackground* apply(QWidget* widget);

    // The shadow and the fill, drawn before the content.
    static void paintBackground(QPainter& painter, const QRectF& capsule);
    // The three strokes, drawn after the content.
    static void paintOverlays(QPainter& painter, const QRectF& capsule);
    // One of the three strokes in their order (0, 1, 2), drawn with the painter's
    // composition mode, which is to be `overlayStrokeMode(stroke)`.
    static void paintOverlayStroke(QPainter& painter, const QRectF& capsule, int stroke);
    static QPainter::CompositionMode overlayStrokeMode(int stroke);
    static constexpr int overlayStrokeCount = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SearchFieldGlassBackground(QWidget* widget);
    bool painting_ = false;
};

}  // namespace tilio
