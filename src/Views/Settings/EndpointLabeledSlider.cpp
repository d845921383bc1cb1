/*
 * A slider over the doubles minimum to maximum, mapped onto integer positions 0 to 1000, with
 * small captions at both ends. User moves emit valueChanged with the converted double, while
 * setValue() sets the position with signals blocked.
 */
#include "Views/Settings/EndpointLabeledSlider.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tilio {

EndpointLabeledSlider::EndpointLabeledSlider(double minimum, double maximum, const QString& leadingLabel,
                                             const QString& trailingLabel, int width, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), slider_(new QSlider(Qt::Horizontal, this)) {
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // 1000 integer steps stand in for the continuous range.
    slider_->setRange(0, steps);
    layout->addWidget(slider_);
    auto* captions = new QHBoxLayout;
    for (const QString& text : {leadingLabel, trailingLabel}) {
        auto* label = new QLabel(text);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        label->setForegroundRole(QPalette::PlaceholderText);
        captions->addWidget(label);
        if (text == leadingLabel) captions->addStretch(1);
    }
    layout->addLayout(captions);
    connect(slider_, &QSlider::valueChanged, this, [this](int) { emit valueChanged(value()); });
}

double EndpointLabeledSlider::value() const {
    // Worked example: with a range of 0 to 48, position 500 gives 0 + 48 x 500 / 1000 = 24.
    return minimum_ + (maximum_ - minimum_) * slider_->value() / double(steps);
}

void EndpointLabeledSlider::setValue(double value) {
    // The blocker keeps this update from emitting valueChanged.
    const QSignalBlocker block(slider_);
    // Out-of-range values pin the handle to an end; for example, 60 on a 0 to 48 range gives t = 1
    // and position 1000.
    const double t = std::clamp((value - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
    slider_->setValue(static_cast<int>(std::lround(t * steps)));
}

bool EndpointLabeledSlider::isDragged() const { return slider_->isSliderDown(); }

}  // namespace tilio
