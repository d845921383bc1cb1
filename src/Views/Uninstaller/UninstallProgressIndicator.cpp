/*
 * Draws and animates a twelve-spoke spinner. The static paint works out the leading spoke from the
 * time it is given, so the widget only needs to repaint. While the widget is shown, tick
 * reschedules itself on the main scheduler every twelfth of a second, and paintEvent reads that
 * scheduler's clock. Hiding or destroying the widget cancels the pending tick.
 */
#include "Views/Uninstaller/UninstallProgressIndicator.hpp"

#include <QPainter>
#include <QPointer>
#include <cmath>

namespace tilio {

namespace {
constexpr double frameInterval = 1.0 / 12;  // the spinner moves one spoke at a time
}

UninstallProgressIndicator::UninstallProgressIndicator(double side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

UninstallProgressIndicator::~UninstallProgressIndicator() { tick_.cancel(); }

QSize UninstallProgressIndicator::sizeHint() const {
    const int side = static_cast<int>(std::ceil(side_));
    return {side, side};
}

void UninstallProgressIndicator::paint(QPainter& painter, const QRectF& rect, double now, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    // At now = 1.3 s, floor(15.6) = 15, and 15 % 12 = 3, so spoke 3 leads.
    const int lead = static_cast<int>(std::floor(now / frameInterval)) % 12;
    for (int i = 0; i < 12; ++i) {
        const double angle = i * M_PI / 6;
        // Age counts the spokes behind the lead. Alpha drops by 1/14 per step, so the oldest spoke
        // (age 11) keeps 3/14 of the colour's alpha and never disappears.
        const int age = (lead - i + 12) % 12;
        QColor spoke = colour;
        spoke.setAlphaF(static_cast<float>(colour.alphaF() * (1.0 - age / 14.0)));
        // The stroke width is 18% of the radius, but never less than 1 pixel.
        painter.setPen(QPen(spoke, std::max(1.0, r * 0.18), Qt::SolidLine, Qt::RoundCap));
        // Angle 0 points straight up, and angles grow clockwise on screen.
        const QPointF dir(std::sin(angle), -std::cos(angle));
        // Each spoke runs from half the radius out to 92% of it.
        painter.drawLine(c + dir * r * 0.5, c + dir * r * 0.92);
    }
    painter.restore();
}

void UninstallProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), Scheduler::main().clock().now(), QColor(0, 0, 0, 150));
}

void UninstallProgressIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tick();
}

void UninstallProgressIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tick_.cancel();
}

void UninstallProgressIndicator::tick() {
    // Cancelling first keeps at most one tick pending, even when the widget is shown again before
    // the last tick fired.
    tick_.cancel();
    QPointer<UninstallProgressIndicator> self(this);
    // The weak pointer makes a tick that fires after the widget is gone, or while it is hidden, do
    // nothing and stop rescheduling.
    tick_ = Scheduler::main().postAfter(frameInterval, [self] {
        if (!self || !self->isVisible()) return;
        self->update();
        self->tick();
    });
}

}  // namespace tilio
