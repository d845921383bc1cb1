#pragma once

#include <QWidget>

class QSlider;

namespace tilio {

// A continuous slider over a range of doubles with captions at both ends.
// valueChanged comes on every step while it is dragged; setValue() shows a
// value (held to the range on screen only) without reporting it.
class EndpointLabeledSlider : public QWidget {
    Q_OBJECT
public:
    EndpointLabeledSlider(double minimum, double maximum, const QString& leadingLabel, const QString& trailingLabel,
                          int width, QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    bool isDragged() const;
    QSlider* slider() const { return slider_; }

signals:
    void valueChanged(double value);

private:
    static constexpr int steps = 1000;
    double minimum_, maximum_;
    QSlider* slider_;
};

}  // namespace tilio
