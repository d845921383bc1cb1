#pragma once

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

#include "Platform/Scheduling/Scheduler.hpp"

class QWidget;
class QMimeData;

namespace tilio {

// A system drag of one application bundle, offered for copying only, so it
// can be dropped onto a dock. While it runs a watchdog reads the left button
// from the X server every 1/60 s: the position is reported as the pointer
// moves, and a release that the drag does not report ends it as well.
// `finished` runs exactly once with the end point in global coordinates.
class QtAppSystemDrag : public QObject {
    Q_OBJECT
public:
    struct Environment {
        Scheduler* scheduler = nullptr;
        std::function<std::optional<bool>()> isLeftButtonDown;  // nullopt: unknown, treated as down
        std::function<QPoint()> pointerPosition;
        // Runs the drag; the default is QDrag::exec. Tests replace it.
        std::function<void(QWidget* source, QMimeData* data, const QPixmap& image, QPoint hotSpot)> run;
    };
    static constexpr double watchdogInterval = 1.0 / 60;

    explicit QtAppSystemDrag(Environment environment, QObject* parent = nullptr);
    ~QtAppSystemDrag() override;

    // Starts the drag of the bundle at `bundlePath` from `source`; returns when it ended.
    void run(QWidget* source, const QString& bundlePath, const QPixmap& image, QPoint hotSpot,
             std::function<void(QPoint)> moved, std::function<void(QPoint)> finished);
    bool isRunning() const { return running_; }
    // The watchdog's check, also called by its timer.
    void checkButton();

private:
    void finish(QPoint at);

    Environment environment_;
    bool running_ = false;
    std::function<void(QPoint)> moved_;
    std::function<void(QPoint)> finished_;
    CancelHandle watchdog_;
    QPoint lastPosition_;
};

}  // namespace tilio
