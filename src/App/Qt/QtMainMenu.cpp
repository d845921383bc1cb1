/*
 * Turns a Menu into application-wide Qt shortcuts and a lazily built menu bar. The constructor
 * pairs each item in a top-level submenu that has an action and a key equivalent with its key
 * sequence, and installs itself as a filter on every event of the application until destroyed.
 * eventFilter matches ShortcutOverride events sent to widgets against those pairs and runs the
 * first matching action. menuBar builds its bar from the same stored menu.
 */
#include "App/Qt/QtMainMenu.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "Platform/Qt/QtMenuBuilder.hpp"

namespace tilio {

QtMainMenu::QtMainMenu(const Menu& menu, QObject* parent) : QObject(parent), menu_(menu) {
    for (const MenuItem& top : menu.items) {
        if (!top.submenu) continue;
        for (const MenuItem& item : top.submenu->items)
            if (item.action && !item.keyEquivalent.empty())
                shortcuts_.emplace_back(QtMenuBuilder::shortcut(item), item);
    }
    qApp->installEventFilter(this);
}

QMenuBar* QtMainMenu::menuBar() const {
    // Built only on the first call; later calls return the same bar, which this object owns.
    if (menuBar_) return menuBar_.get();
    menuBar_ = std::make_unique<QMenuBar>();
    for (const MenuItem& top : menu_.items) {
        if (!top.submenu) continue;
        QMenu* sub = QtMenuBuilder::build(*top.submenu, menuBar_.get());
        sub->setTitle(QString::fromStdString(top.title));
        menuBar_->addMenu(sub);
    }
    return menuBar_.get();
}

QtMainMenu::~QtMainMenu() { qApp->removeEventFilter(this); }

bool QtMainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const auto& [sequence, item] : shortcuts_) {
        if (sequence != pressed) continue;
        event->accept();
        const MenuItem chosen = item;  // the action may rebuild the menu
        chosen.action(chosen);
        return true;
    }
    return false;
}

}  // namespace tilio
