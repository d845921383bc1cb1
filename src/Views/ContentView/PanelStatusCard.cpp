/*
 * Draws a status card centred in the widget: a spinner or a 3×3 grid symbol above a localized
 * one-line message. The card's size comes from the message width and the font height. present sets
 * the message and starts a repaint loop that runs about 30 times a second while loading and
 * visible. The spinner's phase is read from the scheduler clock on each paint. The card rectangle
 * is computed again on every paint and press, so presses outside it pass to the parent.
 */
#include "Views/ContentView/PanelStatusCard.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "Support/TilioL10n.hpp"
#include "Views/ContentView/PanelSymbolPainter.hpp"

namespace tilio {

namespace {
constexpr double inset = 22;
constexpr double spacing = 12;
constexpr double indicatorSize = 32;
constexpr double symbolSize = 38;
constexpr double spinPeriod = 1.0;  // seconds a turn
}  // namespace

PanelStatusCard::PanelStatusCard(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelStatusCard::present(Kind kind, const std::string& language) {
    const char* english = kind == Kind::loading          ? "Scanning Applications"
                          : kind == Kind::noApplications ? "No applications found"
                                                         : "No matching apps";
    const QString text = QString::fromStdString(TilioL10n::localizedString(english, language));
    // Unchanged kind and text skip both the repaint and the restart of the spin loop.
    if (kind == kind_ && text == text_) return;
    kind_ = kind;
    text_ = text;
    update();
    scheduleSpin();
}

QFont PanelStatusCard::headline() const {
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QRectF PanelStatusCard::card() const {
    const QFontMetricsF metrics(headline());
    const double top = kind_ == Kind::loading ? indicatorSize : symbolSize;
    // The card is as wide as the wider of the text and the top graphic, plus an inset on each
    // side. For example, 150-wide text gives 150 + 44 = 194.
    const double width = std::max(metrics.horizontalAdvance(text_), top) + 2 * inset;
    const double height = top + spacing + metrics.height() + 2 * inset;
    return {width * -0.5 + this->width() * 0.5, height * -0.5 + this->height() * 0.5, width, height};
}

void PanelStatusCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleSpin();
}

void PanelStatusCard::scheduleSpin() {
    // The earlier timer is cancelled first, so show and present replace a running loop instead of
    // starting a second one.
    spin_.cancel();
    if (kind_ != Kind::loading || !isVisible()) return;
    // The task holds only a weak copy of alive_. Once that shared pointer is gone, a late tick
    // returns without touching this card.
    std::weak_ptr<char> alive = alive_;
    // Each tick repaints and schedules the next. The chain stops once the kind is no longer
    // loading or the card is hidden.
    spin_ = scheduler_.postAfter(1.0 / 30, [this, alive] {
        if (alive.expired()) return;
        update();
        scheduleSpin();
    });
}

void PanelStatusCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF c = card();
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16), 1));
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.14));
    painter.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);

    const QFontMetricsF metrics(headline());
    const double topSize = kind_ == Kind::loading ? indicatorSize : symbolSize;
    const QRectF top(c.center().x() - topSize / 2, c.top() + inset, topSize, topSize);
    if (kind_ == Kind::loading) {
        // Twelve spokes, the leading one brightest, turning once a second.
        const double phase = std::fmod(scheduler_.clock().now() / spinPeriod, 1.0);
        const int lead = static_cast<int>(phase * 12);
        painter.save();
        painter.translate(top.center());
        for (int i = 0; i < 12; ++i) {
            // age counts spokes back from the lead and wraps through 12. Opacity falls 0.065 per
            // step, from 0.9 on the lead to 0.9 − 11 × 0.065 = 0.185 on the oldest.
            const int age = (lead - i + 12) % 12;
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9 - age * 0.065), 3, Qt::SolidLine, Qt::RoundCap));
            // Spoke 0 points straight up at −π/2. Each following spoke is 30° further clockwise,
            // since y grows downward.
            const double angle = i * M_PI / 6 - M_PI / 2;
            // Each spoke runs from 0.25 to 0.47 of the graphic's size out from its centre.
            painter.drawLine(QPointF(std::cos(angle), std::sin(angle)) * topSize * 0.25,
                             QPointF(std::cos(angle), std::sin(angle)) * topSize * 0.47);
        }
        painter.restore();
    } else {
        PanelSymbolPainter::squareGrid3x3(painter, top.adjusted(3, 3, -3, -3), QColor::fromRgbF(1, 1, 1, 0.55), 2.4);
    }
    painter.setFont(headline());
    painter.setPen(Qt::white);
    // The message sits one spacing below the top graphic and is centred across the card's full
    // width.
    painter.drawText(QRectF(c.left(), top.bottom() + spacing, c.width(), metrics.height()), Qt::AlignCenter, text_);
}

void PanelStatusCard::mousePressEvent(QMouseEvent* event) {
    // A press inside the card is accepted and stops there.
    if (!card().contains(event->position())) event->ignore();
}

}  // namespace tilio
