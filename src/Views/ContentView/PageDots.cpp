/*
 * Draws and hit-tests the page dots in the widget's own coordinates through
 * ForegroundLayerGeometry. The widget's size comes from that same geometry's dot frame. A tap is
 * reported only when a left press and its release land on the same dot, and that dot is not the
 * current page's.
 */
#include "Views/ContentView/PageDots.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "Platform/Qt/QtGeometry.hpp"
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"

namespace tilio {

namespace {
// The row laid out in its own coordinates: a panel as wide as the row, dots centred on its middle line.
ForegroundLayerGeometry rowGeometry(QSize size) {
    return {Size{double(size.width()), double(size.height()) * 0.5 + 30}};
}
}  // namespace

PageDots::PageDots(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(rowSize());
}

QSize PageDots::rowSize() const {
    // A default geometry is enough here, because only the width and height of the dot frame are
    // used, each rounded up to whole pixels.
    const Rect row = ForegroundLayerGeometry{}.pageDotsFrame(count_);
    return {static_cast<int>(std::ceil(row.width())), static_cast<int>(std::ceil(row.height()))};
}

void PageDots::setPages(int count, int current) {
    // A count below one shows one dot. Only a change of count resizes the widget; a new current
    // page just repaints.
    count = std::max(count, 1);
    if (count == count_ && current == current_) return;
    const bool resized = count != count_;
    count_ = count;
    current_ = current;
    if (resized) resize(rowSize());
    update();
}

std::optional<int> PageDots::dotAt(QPointF point) const {
    const auto dot = rowGeometry(size()).pageDotAt(qt::fromQt(point), count_);
    return dot;
}

void PageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto geometry = rowGeometry(size());
    for (int i = 0; i < count_; ++i) {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, i == current_ ? 0.78 : 0.3));
        painter.drawEllipse(qt::toQt(geometry.pageDotFrame(i, count_)));
    }
}

void PageDots::mousePressEvent(QMouseEvent* event) {
    // A press off a dot, or with another button, is ignored so it goes on to the parent. The
    // widget then gets no release for it.
    pressed_ = event->button() == Qt::LeftButton ? dotAt(event->position()) : std::nullopt;
    if (!pressed_) event->ignore();
}

void PageDots::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = std::exchange(pressed_, std::nullopt);
    // Releasing off the pressed dot cancels the tap, and the current page's dot never reports.
    if (!pressed || dotAt(event->position()) != pressed || *pressed == current_) return;
    if (onTap) onTap(*pressed);
}

}  // namespace tilio
