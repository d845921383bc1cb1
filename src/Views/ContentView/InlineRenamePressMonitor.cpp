/*
 * Ends a rename by reacting to window events that a QtLocalEventMonitor passes in: presses, double
 * clicks, context menus, deactivation and hiding. A press outside the field commits and is then
 * either passed on or swallowed, as the host's hook decides. A swallowed right press also swallows
 * the context menu that comes after it. The commit retires the monitor, which clears its hooks, so
 * each hook is copied or asked before the commit runs.
 */
#include "Views/ContentView/InlineRenamePressMonitor.hpp"

#include <QMouseEvent>
#include <QWidget>
#include <utility>

#include "Platform/Qt/QtLocalEventMonitor.hpp"
#include "Views/ContentView/InlineRenameTextField.hpp"

namespace tilio {

InlineRenamePressMonitor::InlineRenamePressMonitor(QWidget& host, InlineRenameTextField& field,
                                                   std::function<void()> commit, PressGoesOn pressGoesOn)
    : QObject(&host), host_(&host), field_(&field), commit_(std::move(commit)), pressGoesOn_(std::move(pressGoesOn)) {
    monitor_ = std::make_unique<QtLocalEventMonitor>(
        std::initializer_list<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::ContextMenu,
                                            QEvent::WindowDeactivate, QEvent::Hide},
        [this](QWidget* target, QEvent* event) { return handle(target, event); });
}

InlineRenamePressMonitor::~InlineRenamePressMonitor() = default;

void InlineRenamePressMonitor::retire() {
    commit_ = nullptr;
    pressGoesOn_ = nullptr;
    deleteLater();
}

bool InlineRenamePressMonitor::handle(QWidget* target, QEvent* event) {
    // The menu a right press would bring once it has reached its widget.
    if (event->type() == QEvent::ContextMenu) return std::exchange(swallowsContextMenu_, false);
    if (!commit_ || !host_ || !field_ || target->window() != host_->window()) return false;
    const auto commit = commit_;  // the commit retires this monitor
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) {
        // A hidden child of the window does not commit; only the window or the host hiding does.
        // Either way the event goes on.
        if (event->type() == QEvent::WindowDeactivate || target == host_->window() || target == host_.data()) commit();
        return false;
    }
    auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    QWidget* fieldParent = field_->parentWidget();
    // The field's frame, grown by 7 sideways and 4 up and down, counts as the field, so a press
    // just beside the text does not commit.
    if (fieldParent && field_->geometry().adjusted(-7, -4, 7, 4).contains(fieldParent->mapFromGlobal(global)))
        return false;
    // This is asked before the commit, because the commit retires the monitor and clears
    // pressGoesOn_.
    const bool goesOn = pressGoesOn_ && pressGoesOn_(target, global);
    commit();
    if (goesOn) return false;
    swallowsContextMenu_ = press->button() == Qt::RightButton;
    return true;
}

}  // namespace tilio
