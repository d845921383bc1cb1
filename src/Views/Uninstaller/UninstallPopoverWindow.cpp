#include "Views/Uninstaller/UninstallPopoverWindow.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "Views/Uninstaller/UninstallPopoverStyle.hpp"

namespace tilio {

UninstallPopoverWindow::UninstallPopoverWindow()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle("Tilio Uninstall");
}

UninstallPopoverWindow::~UninstallPopoverWindow() { onClosed = nullptr; }

void UninstallPopoverWindow::setContent(QWidget* content) {
    if (content_) {
        content_->removeEventFilter(this);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (!content_) return;
    content_->setParent(this);
    content_->installEventFilter(this);
    content_->show();
    updateSize();
}

void UninstallPopoverWindow::updateSize() {
    if (!content_) return;
    if (content_->layout()) content_->layout()->activate();
    const int w = std::max(content_->minimumSizeHint().width(), minimumContentWidth);
    const int fitting = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    const int h = std::max(fitting, minimumContentHeight);
    resize(w, h + arrowHeight);
    place();
}

bool UninstallPopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) updateSize();
    return QWidget::eventFilter(watched, event);
}

void UninstallPopoverWindow::showAt(const QRect& anchor) {
    anchor_ = anchor;
    updateSize();
    show();
    raise();
}

void UninstallPopoverWindow::place() {
    if (anchor_.isNull()) return;
    const QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 10000, 10000);
    const int w = width(), h = height();
    upward_ = anchor_.bottom() + h > area.bottom() && anchor_.top() - h >= area.top();
    int x = anchor_.center().x() - w / 2;
    x = std::clamp(x, area.left() + 4, std::max(area.left() + 4, area.right() - w - 4));
    const int y = upward_ ? anchor_.top() - h : anchor_.bottom() + 1;
    arrowX_ = std::clamp(anchor_.center().x() - x, cornerRadius + arrowWidth / 2, w - cornerRadius - arrowWidth / 2);
    move(x, y);
    const int top = upward_ ? 0 : arrowHeight;
    if (content_) content_->setGeometry(0, top, w, h - arrowHeight);
    update();
}

void UninstallPopoverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = upward_ ? QRectF(0.5, 0.5, width() - 1, height() - arrowHeight - 1)
                                : QRectF(0.5, arrowHeight + 0.5, width() - 1, height() - arrowHeight - 1);
    QPainterPath shape;
    shape.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    const double tipY = upward_ ? height() - 0.5 : 0.5;
    const double baseY = upward_ ? body.bottom() - 1 : body.top() + 1;
    arrow.moveTo(arrowX_ - arrowWidth / 2.0, baseY);
    arrow.lineTo(arrowX_, tipY);
    arrow.lineTo(arrowX_ + arrowWidth / 2.0, baseY);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(UninstallPopoverStyle::popoverFill());
    painter.drawPath(shape);
}

void UninstallPopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onClosed) {
        auto closed = onClosed;  // the handler may delete this window
        closed();
    }
}

}  // namespace tilio
