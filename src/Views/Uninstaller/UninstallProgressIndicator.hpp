#pragma once

#include <QWidget>

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// An indeterminate spinner of twelve spokes, turning on the main scheduler's
// clock while it is shown.
class UninstallProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit UninstallProgressIndicator(double side, QWidget* parent = nullptr);
    ~UninstallProgressIndicator() override;

    // Draws the spinner at time `now` (seconds) into `rect`.
    static void paint(QPainter& painter, const QRectF& rect, double now, const QColor& colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    double side_;
    CancelHandle tick_;
};

}  // namespace tilio
