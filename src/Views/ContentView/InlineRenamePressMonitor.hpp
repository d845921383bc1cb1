#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QEvent;
class QWidget;

namespace tilio {

class InlineRenameTextField;
class QtLocalEventMonitor;

// Ends an open rename field from outside it: a press anywhere in the field's
// window but on the field commits, and so do the window losing the keys and
// the host or the window hiding. Where a committing press goes next is the
// host's choice: on to its target, or nowhere (a right press that ends there
// brings no context menu either).
class InlineRenamePressMonitor : public QObject {
    Q_OBJECT
public:
    // Whether a press that committed continues to the widget it was meant for.
    using PressGoesOn = std::function<bool(QWidget* target, QPoint global)>;

    InlineRenamePressMonitor(QWidget& host, InlineRenameTextField& field, std::function<void()> commit,
                             PressGoesOn pressGoesOn);
    ~InlineRenamePressMonitor() override;

    // No hook runs any more, also when called from the commit; it is deleted once
    // the event in hand is handled.
    void retire();

private:
    bool handle(QWidget* target, QEvent* event);

    QPointer<QWidget> host_;
    QPointer<InlineRenameTextField> field_;
    std::function<void()> commit_;
    PressGoesOn pressGoesOn_;
    bool swallowsContextMenu_ = false;
    std::unique_ptr<QtLocalEventMonitor> monitor_;
};

}  // namespace tilio
