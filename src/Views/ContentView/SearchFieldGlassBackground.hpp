#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SearchFieldGlassBackground(QWidget* widget);
    bool painting_ = false;
};

}  // namespace tilio
