/*
 * A push button that paints its colour as an inset rounded swatch and edits it through one lazily
 * created, non-modal QColorDialog. Live colour changes in the dialog update the swatch and are
 * emitted immediately.
 */
#include "Platform/Qt/QtColorWell.hpp"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

namespace tilio {

QtColorWell::QtColorWell(QColor color, QWidget* parent) : QPushButton(parent), color_(color) {
    setFixedSize(44, 24);
    connect(this, &QPushButton::clicked, this, &QtColorWell::openPanel);
}

void QtColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

void QtColorWell::openPanel() {
    // The dialog deletes itself on close and the QPointer then becomes null, so the next click
    // builds a new one.
    if (!panel_) {
        panel_ = new QColorDialog(color_, this);
        panel_->setOption(QColorDialog::ShowAlphaChannel, false);
        panel_->setOption(QColorDialog::NoButtons, true);
        panel_->setAttribute(Qt::WA_DeleteOnClose);
        connect(panel_, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            // Guards against re-emitting when `setCurrentColor` below reports the colour already
            // held.
            if (!color.isValid() || color == color_) return;
            setColor(color);
            emit colorPicked(color);
        });
    }
    panel_->setCurrentColor(color_);
    panel_->show();
    panel_->raise();
}

void QtColorWell::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On the fixed 44×24 button this swatch is 32×14.
    const QRectF swatch = QRectF(rect()).adjusted(6, 5, -6, -5);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(color_);
    painter.drawRoundedRect(swatch, 3, 3);
}

}  // namespace tilio
