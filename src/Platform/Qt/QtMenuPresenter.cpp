#include "Platform/Qt/QtMenuPresenter.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>
#include <memory>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtMenuBuilder.hpp"

namespace tilio {

namespace {

// The toolkit closes every open menu when the program goes inactive, in the middle of its switch:
// the state is already the new one, the signal telling of it not yet sent. On X11 the switch comes
// late, a while after the program lost the input focus, so it closed a menu opened right after a
// hide, or by the press that hid the panel. A close asked for in that moment is refused (the
// toolkit asks a bounded number of times, then gives up).
class InactivationGuard final : public QObject {
public:
    explicit InactivationGuard(QMenu& menu) : QObject(&menu), told_(QGuiApplication::applicationState()) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { told_ = state; });
        menu.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close || QGuiApplication::applicationState() == told_) return false;
        event->ignore();
        return true;
    }

private:
    Qt::ApplicationState told_;
};

}  // namespace

void QtMenuPresenter::popUp(const Menu& menu, std::optional<Point> location) {
    std::unique_ptr<QMenu> qmenu(QtMenuBuilder::build(menu));
    const QPoint at = location ? qt::toQt(*location).toPoint() : QCursor::pos();
    new InactivationGuard(*qmenu);
    QWindow* over = QGuiApplication::topLevelAt(at);
    if (over && over->type() != Qt::ToolTip && over->type() != Qt::Popup)
        QObject::connect(over, &QWindow::visibleChanged, qmenu.get(), [shown = qmenu.get()](bool visible) {
            if (!visible) shown->hide();
        });
    qmenu->exec(at);
}

}  // namespace tilio
