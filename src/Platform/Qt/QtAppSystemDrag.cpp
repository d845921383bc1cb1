/*
 * Runs a copy-only system drag of one bundle path and reports pointer moves and the end point to
 * callbacks. The environment supplies the pointer, the button state, the scheduler and the drag
 * runner, with Qt defaults filled in. `run` starts a repeating watchdog and then blocks in the
 * drag. The watchdog can end the drag early on a button release, and `finish` guards against
 * running the end callback twice.
 */
#include "Platform/Qt/QtAppSystemDrag.hpp"

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tilio {

QtAppSystemDrag::QtAppSystemDrag(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    // Missing hooks default to QCursor and to a blocking QDrag::exec that offers and accepts only
    // a copy.
    if (!environment_.pointerPosition) environment_.pointerPosition = [] { return QCursor::pos(); };
    if (!environment_.run)
        environment_.run = [](QWidget* source, QMimeData* data, const QPixmap& image, QPoint hotSpot) {
            auto* drag = new QDrag(source);
            drag->setMimeData(data);
            if (!image.isNull()) {
                drag->setPixmap(image);
                drag->setHotSpot(hotSpot);
            }
            drag->exec(Qt::CopyAction, Qt::CopyAction);
            drag->deleteLater();
        };
}

QtAppSystemDrag::~QtAppSystemDrag() { watchdog_.cancel(); }

void QtAppSystemDrag::run(QWidget* source, const QString& bundlePath, const QPixmap& image, QPoint hotSpot,
                          std::function<void(QPoint)> moved, std::function<void(QPoint)> finished) {
    // A second call during a drag is ignored.
    if (running_) return;
    running_ = true;
    moved_ = std::move(moved);
    finished_ = std::move(finished);
    lastPosition_ = environment_.pointerPosition();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(bundlePath)});
    Scheduler& scheduler = environment_.scheduler ? *environment_.scheduler : Scheduler::main();
    // The object may be destroyed while the drag's event loop runs, so `self` is checked before
    // any member is used afterwards.
    QPointer<QtAppSystemDrag> self(this);
    watchdog_ = scheduler.postRepeating(watchdogInterval, [self] {
        if (self) self->checkButton();
    });
    environment_.run(source, data, image, hotSpot);
    // When the watchdog already ended the drag, this call does nothing because `running_` is
    // false.
    if (self) finish(environment_.pointerPosition());
}

void QtAppSystemDrag::checkButton() {
    if (!running_) {
        watchdog_.cancel();
        return;
    }
    const QPoint position = environment_.pointerPosition();
    if (position != lastPosition_) {
        lastPosition_ = position;
        if (moved_) moved_(position);
    }
    auto down = environment_.isLeftButtonDown ? environment_.isLeftButtonDown() : std::nullopt;
    if (down.value_or(true)) return;
    // Cancelling makes the blocked exec in `run` return. The later finish there is a no-op.
    QDrag::cancel();
    finish(position);
}

void QtAppSystemDrag::finish(QPoint at) {
    if (!running_) return;
    running_ = false;
    watchdog_.cancel();
    moved_ = nullptr;
    // State is cleared before the callback runs, so the callback may start a new drag and
    // `finished` can never fire twice.
    auto finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished(at);
}

}  // namespace tilio
