#pragma once

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <functional>
#include <initializer_list>
#include <vector>

namespace tilio {

// A local event monitor: an application-wide event filter that sees the
// events of the named types addressed to any widget of the program before the
// widget does, once per event (not again as it propagates to parents), and
// may consume it by returning true. Removed when destroyed.
class QtLocalEventMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QWidget* target, QEvent* event)>;
    QtLocalEventMonitor(std::initializer_list<QEvent::Type> types, Handler handler, QObject* parent = nullptr);
    ~QtLocalEventMonitor() override;
    // Stops at once, also from inside its own handler, where deleting it has to wait.
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QEvent::Type> types_;
    Handler handler_;
    bool stopped_ = false;
    const QEvent* lastEvent_ = nullptr;
    quint64 lastTimestamp_ = 0;
    QEvent::Type lastType_ = QEvent::None;
    QPointF lastGlobal_;
};

}  // namespace tilio
