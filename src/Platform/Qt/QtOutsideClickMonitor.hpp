#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace tilio {

// Reports left and right mouse presses that do not reach a given window: a
// press in any other window of the program except menus and tooltips, and the program losing activation
// while that window was active (a press in another application). Lives as an
// application event filter until destroyed.
class QtOutsideClickMonitor : public QObject {
    Q_OBJECT
public:
    QtOutsideClickMonitor(QWidget* window, std::function<void()> handler);
    ~QtOutsideClickMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);

    QPointer<QWidget> window_;
    std::function<void()> handler_;
    bool windowWasActive_ = false;
    const QEvent* lastPress_ = nullptr;
    quint64 lastPressTime_ = 0;
};

}  // namespace tilio
