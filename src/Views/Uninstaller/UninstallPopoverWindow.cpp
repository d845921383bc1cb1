/*
 * Hosts one content widget in a frameless, translucent popup whose outline is a rounded body
 * joined to an arrow. setContent swaps the child and watches it for layout requests. updateSize
 * sizes the window from the content, then calls place. place positions the window through the
 * static placement and places the content beside the arrow strip. paintEvent and the mask both
 * draw from outline, and hideEvent reports every hiding through onClosed.
 */
#include "Views/Uninstaller/UninstallPopoverWindow.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "Platform/Qt/QtWindowHints.hpp"
#include "Views/Uninstaller/UninstallPopoverStyle.hpp"

namespace tilio {

UninstallPopoverWindow::UninstallPopoverWindow()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    // Translucency lets the clear pixels around the rounded body and the arrow show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle("Tilio Uninstall");
}

UninstallPopoverWindow::~UninstallPopoverWindow() { onClosed = nullptr; }

void UninstallPopoverWindow::setContent(QWidget* content) {
    // The old content stops being filtered and is hidden. deleteLater defers its deletion to the
    // event loop, so the widget stays valid until control returns there.
    if (content_) {
        content_->removeEventFilter(this);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    // Passing null leaves the window empty and its size as it was.
    if (!content_) return;
    content_->setParent(this);
    // The filter lets layout changes in the content resize the window (see eventFilter).
    content_->installEventFilter(this);
    content_->show();
    updateSize();
}

void UninstallPopoverWindow::updateSize() {
    if (!content_) return;
    // Activating the layout first makes the size hints below reflect any pending changes.
    if (content_->layout()) content_->layout()->activate();
    const int w = std::max(content_->minimumSizeHint().width(), minimumContentWidth);
    // Content whose height depends on its width gets its height at the chosen width; other content
    // uses its size hint. A minimum hint of 380 still gives w = 420.
    const int fitting = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    const int h = std::max(fitting, minimumContentHeight);
    // The arrow strip is added on top of the content: content of 420 × 200 gives a 420 × 210
    // window.
    resize(w, h + arrowHeight);
    place();
}

bool UninstallPopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    // Each layout request from the content resizes and re-places the window, and the event is
    // still passed on.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) updateSize();
    return QWidget::eventFilter(watched, event);
}

void UninstallPopoverWindow::showAt(const QRect& anchor) {
    anchor_ = anchor;
    updateSize();
    show();
    raise();
}

UninstallPopoverWindow::Placement UninstallPopoverWindow::placement(const QRect& anchor, const QSize& size,
                                                                   const QRect& area) {
    const int w = size.width(), h = size.height();
    // With anchor top 80, anchor bottom 99 and h 210, below is 100 and above is −130.
    const int below = anchor.bottom() + 1, above = anchor.top() - h;
    const int roomBelow = area.bottom() + 1 - below, roomAbove = anchor.top() - area.top();
    Placement placement;
    int y;
    // Below is tried first. Take an area with rows 0–899, an anchor at rows 800–819 and h 210.
    // roomBelow is 80, too little. roomAbove is 800, so the window opens upward with y = 590.
    if (h <= roomBelow) {
        y = below;
    } else if (h <= roomAbove) {
        placement.upward = true;
        y = above;
    } else {
        // Fits on neither side: kept on screen, over the anchor, opening towards the roomier side.
        placement.upward = roomAbove > roomBelow;
        // The clamp keeps the window's top inside the area. The max covers an area shorter than
        // the window, where y becomes area.top().
        y = std::clamp(placement.upward ? above : below, area.top(), std::max(area.top(), area.bottom() + 1 - h));
    }
    // The window is centred on the anchor, then held at least 4 pixels in from the area's sides.
    // The max covers an area narrower than the window.
    int x = anchor.center().x() - w / 2;
    x = std::clamp(x, area.left() + 4, std::max(area.left() + 4, area.right() - w - 4));
    placement.topLeft = {x, y};
    // With cornerRadius 12 and arrowWidth 22, the tip stays between 23 and w − 23 (23–397 for w =
    // 420), so the arrow's base never runs into a rounded corner.
    placement.arrowX =
        std::clamp(anchor.center().x() - x, cornerRadius + arrowWidth / 2, w - cornerRadius - arrowWidth / 2);
    return placement;
}

void UninstallPopoverWindow::place() {
    // A null anchor means showAt has not run yet, so there is nothing to place.
    if (anchor_.isNull()) return;
    const QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // If no screen is found, a 10000-pixel square stands in as the area.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 10000, 10000);
    const int w = width(), h = height();
    const Placement at = placement(anchor_, size(), area);
    upward_ = at.upward;
    arrowX_ = at.arrowX;
    move(at.topLeft);
    // An upward window has its arrow at the bottom, so its content starts at 0. Otherwise the
    // content starts below the arrow strip.
    const int top = upward_ ? 0 : arrowHeight;
    if (content_) content_->setGeometry(0, top, w, h - arrowHeight);
    // A bare X server shows the clear pixels around the body and the arrow black.
    if (!QtWindowHints::compositingManagerRunning(*this)) setMask(clipRegion(size(), upward_, arrowX_));
    // Repaints, since the arrow's side and position may have changed.
    update();
}

QPainterPath UninstallPopoverWindow::outline(const QRectF& bounds, bool upward, double arrowX) {
    // The body leaves out the arrowHeight strip on the side the arrow points to.
    const QRectF body = upward ? bounds.adjusted(0, 0, 0, -arrowHeight) : bounds.adjusted(0, arrowHeight, 0, 0);
    QPainterPath shape;
    shape.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    const double tipY = upward ? bounds.bottom() : bounds.top();
    // The arrow's base lies one pixel inside the body, so the two shapes overlap and unite into
    // one outline.
    const double baseY = upward ? body.bottom() - 1 : body.top() + 1;
    arrow.moveTo(bounds.left() + arrowX - arrowWidth / 2.0, baseY);
    arrow.lineTo(bounds.left() + arrowX, tipY);
    arrow.lineTo(bounds.left() + arrowX + arrowWidth / 2.0, baseY);
    arrow.closeSubpath();
    return shape.united(arrow);
}

QRegion UninstallPopoverWindow::clipRegion(const QSize& size, bool upward, int arrowX) {
    // The outline is flattened into a polygon with integer points, so the mask's edges are not
    // antialiased.
    return QRegion(outline(QRectF(QPointF(0, 0), size), upward, arrowX).toFillPolygon().toPolygon());
}

void UninstallPopoverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(UninstallPopoverStyle::popoverFill());
    // Inset by half a pixel so the 1-pixel border falls on pixel centres inside the window. arrowX
    // is shifted back by the same half pixel, which puts the tip at bounds.left() + arrowX − 0.5 =
    // arrowX, where the mask has it.
    painter.drawPath(outline(QRectF(0.5, 0.5, width() - 1, height() - 1), upward_, arrowX_ - 0.5));
}

void UninstallPopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onClosed) {
        // The copy keeps the callable alive while it runs, even if the window and its onClosed
        // member are destroyed during the call.
        auto closed = onClosed;  // the handler may delete this window
        closed();
    }
}

}  // namespace tilio
