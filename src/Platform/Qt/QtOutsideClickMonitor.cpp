#include "Platform/Qt/QtOutsideClickMonitor.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "Platform/Logger.hpp"
#include "Platform/Qt/QtWindowHints.hpp"

namespace tilio {

QtOutsideClickMonitor::QtOutsideClickMonitor(QWidget* window, std::function<void()> handler)
    : window_(window), handler_(std::move(handler)) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &QtOutsideClickMonitor::applicationStateChanged);
    windowWasActive_ = window_ && window_->isActiveWindow();
}

QtOutsideClickMonitor::~QtOutsideClickMonitor() { qApp->removeEventFilter(this); }

bool QtOutsideClickMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched == window_) windowWasActive_ = true;
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
    // A press travels up through the parents of its receiver; count it once.
    if (mouse == lastPress_ && mouse->timestamp() == lastPressTime_) return false;
    lastPress_ = mouse;
    lastPressTime_ = mouse->timestamp();
    const QWidget* target = static_cast<QWidget*>(watched)->window();
    // Menus and tooltips belong to the window that opened them.
    const bool isPopup = target->windowType() == Qt::Popup || target->windowType() == Qt::ToolTip;
    if (target != window_ && !isPopup) {
        TILIO_LOG_DEBUG("Panel", "A press outside the panel");
        auto handler = handler_;  // the handler may destroy this monitor
        handler();
    }
    return false;
}

void QtOutsideClickMonitor::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        windowWasActive_ = window_ && window_->isActiveWindow();
        return;
    }
    if (state == Qt::ApplicationInactive && windowWasActive_ && window_ && window_->isVisible()) {
        // Qt reports a loss of the focus late, once no focus-in followed it for a while: a window
        // hidden and shown again meanwhile has the focus back when the report comes. Only the
        // server knows whether the focus went elsewhere.
        if (QtWindowHints::holdsInputFocus(*window_)) {
            TILIO_LOG_DEBUG("Panel", "A late report of lost activation while the panel has the input focus: ignored");
            return;
        }
        windowWasActive_ = false;
        TILIO_LOG_DEBUG("Panel", "The program lost the activation while the panel was active");
        auto handler = handler_;
        handler();
    }
}

}  // namespace tilio
