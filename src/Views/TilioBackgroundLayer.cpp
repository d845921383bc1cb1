#include "Views/TilioBackgroundLayer.hpp"

#include <QLinearGradient>
#include <QPainter>

namespace tilio {

TilioBackgroundLayer::TilioBackgroundLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TilioBackgroundLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0x3a, 0x3d, 0x42));
    shade.setColorAt(1, QColor(0x24, 0x26, 0x2a));
    painter.fillRect(rect(), shade);
}

}  // namespace tilio
