#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>

namespace tilio {

// The uninstall popover's window: a frameless popup with a rounded body and
// an arrow pointing at an anchor rectangle; it opens below the rectangle,
// above it when only there it fits, and otherwise lies within the screen's
// available area on the roomier side; it closes on a click outside it or on
// Escape. The content is at least 420 × 150.
class UninstallPopoverWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int arrowHeight = 10;
    static constexpr int arrowWidth = 22;
    static constexpr int cornerRadius = 12;
    static constexpr int minimumContentWidth = 420;
    static constexpr int minimumContentHeight = 150;

    UninstallPopoverWindow();
    ~UninstallPopoverWindow() override;

    // Takes the content; the previous one is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Sizes the window to its content (at least the minimum content size).
    void updateSize();
    // Shows the window pointing at `anchor` (global coordinates).
    void showAt(const QRect& anchor);
    bool opensUpward() const { return upward_; }

    struct Placement {
        QPoint topLeft;
        bool upward = false;
        int arrowX = 0;  // the arrow's tip from the window's left
    };
    // Where a window of `size` goes for `anchor` within `area` (global coordinates).
    static Placement placement(const QRect& anchor, const QSize& size, const QRect& area);
    // The body with its arrow inside `bounds`, the arrow's tip `arrowX` from their left.
    static QPainterPath outline(const QRectF& bounds, bool upward, double arrowX);
    // The pixels of that shape in a window of `size`: what stays of the window
    // where translucency is not shown.
    static QRegion clipRegion(const QSize& size, bool upward, int arrowX);

    // Called when the window closes, whatever closed it.
    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> content_;
    QRect anchor_;
    bool upward_ = false;
    int arrowX_ = 0;
};

}  // namespace tilio
