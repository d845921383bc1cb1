/*
 * Watches events by filtering the application object: it installs itself on construction and
 * removes itself on destruction or stop. Each event of a listed type aimed at a widget reaches the
 * handler once, and the handler's return value decides whether the event is consumed.
 */
#include "Platform/Qt/QtLocalEventMonitor.hpp"

#include <QCoreApplication>
#include <QInputEvent>
#include <QWidget>
#include <algorithm>

namespace tilio {

QtLocalEventMonitor::QtLocalEventMonitor(std::initializer_list<QEvent::Type> types, Handler handler, QObject* parent)
    : QObject(parent), types_(types), handler_(std::move(handler)) {
    // If no application object exists yet, no filter is installed and the monitor never sees an
    // event.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

QtLocalEventMonitor::~QtLocalEventMonitor() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void QtLocalEventMonitor::stop() {
    stopped_ = true;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool QtLocalEventMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (stopped_ || !watched->isWidgetType() || std::find(types_.begin(), types_.end(), event->type()) == types_.end())
        return false;
    // An event that propagates to the parent widgets comes by again, as a copy
    // with the same time stamp and place: once is enough.
    quint64 timestamp = event->isInputEvent() ? static_cast<QInputEvent*>(event)->timestamp() : 0;
    QPointF global;
    if (event->isPointerEvent()) global = static_cast<QPointerEvent*>(event)->points().value(0).globalPosition();
    // An input event counts as a repeat when its type, time stamp and first point's global
    // position match the last one seen. Any other event counts as a repeat only when it is the
    // same object with the same type and time stamp.
    const bool again = event->isInputEvent() && event->type() == lastType_ && timestamp == lastTimestamp_ &&
                       global == lastGlobal_;
    if (again || (event == lastEvent_ && event->type() == lastType_ && timestamp == lastTimestamp_)) return false;
    lastEvent_ = event;
    lastType_ = event->type();
    lastTimestamp_ = timestamp;
    lastGlobal_ = global;
    // Without a handler nothing is consumed.
    return handler_ && handler_(static_cast<QWidget*>(watched), event);
}

}  // namespace tilio
