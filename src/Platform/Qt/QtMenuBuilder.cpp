/*
 * Builds a QMenu tree recursively from a Menu. Each item becomes a separator, a nested QMenu, or a
 * QAction carrying its title, shortcut, enabled and checked state, and theme icon. A triggered
 * action calls the item's own action, or else routes a standard editing command to the focused
 * widget. Each submenu is parented to the menu above it, so deleting the top menu takes the
 * submenus and their connections with it.
 */
#include "Platform/Qt/QtMenuBuilder.hpp"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <map>

namespace tilio {

// Command maps to Ctrl and control to Meta. A single upper-case key equivalent implies Shift: "S"
// with command gives Ctrl+Shift+S, while "s" gives Ctrl+S. The text is upper-cased before parsing
// so both name the same key, and only the first key of the parsed sequence is used.
QKeySequence QtMenuBuilder::shortcut(const MenuItem& item) {
    if (item.keyEquivalent.empty()) return {};
    int modifiers = 0;
    if (item.modifiers & MenuItem::command) modifiers |= Qt::CTRL;
    if (item.modifiers & MenuItem::shift) modifiers |= Qt::SHIFT;
    if (item.modifiers & MenuItem::option) modifiers |= Qt::ALT;
    if (item.modifiers & MenuItem::control) modifiers |= Qt::META;
    const QString key = QString::fromStdString(item.keyEquivalent);
    if (key.size() == 1 && key.at(0).isUpper()) modifiers |= Qt::SHIFT;
    return QKeySequence(QKeySequence(key.toUpper())[0].key() | modifiers);
}

// An unlisted symbol name gives an empty string, never null, which is why build tests the first
// character.
const char* QtMenuBuilder::themeIconName(const std::string& symbolName) {
    static const std::map<std::string, const char*> names = {
        {"gearshape", "preferences-system"},       {"number.circle", "help-about"},
        {"arrow.down.circle", "system-software-update"}, {"questionmark.circle", "help-contents"},
        {"power", "application-exit"},             {"square.grid.3x3.fill", "view-grid"},
    };
    auto it = names.find(symbolName);
    return it == names.end() ? "" : it->second;
}

// Nothing happens without a focused widget or for an unlisted action name. The listed commands are
// invoked by method name through Qt's meta-object system, so a focused widget without such a
// method is left unchanged.
void QtMenuBuilder::sendStandardAction(const std::string& action) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    static const std::map<std::string, const char*> methods = {
        {"undo:", "undo"}, {"redo:", "redo"}, {"cut:", "cut"}, {"copy:", "copy"}, {"paste:", "paste"},
        {"selectAll:", "selectAll"}};
    if (auto it = methods.find(action); it != methods.end()) {
        QMetaObject::invokeMethod(focus, it->second);
    } else if (action == "delete:") {
        // Delete has no common method to invoke, so a synthetic Delete key press is sent instead;
        // no release follows it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
    }
}

QMenu* QtMenuBuilder::build(const Menu& menu, QWidget* parent) {
    auto* qmenu = new QMenu(QString::fromStdString(menu.title), parent);
    for (const MenuItem& item : menu.items) {
        if (item.isSeparator()) {
            qmenu->addSeparator();
            continue;
        }
        if (item.submenu) {
            // The item's title overrides the title that build gave the submenu from its own Menu.
            QMenu* sub = build(*item.submenu, qmenu);
            sub->setTitle(QString::fromStdString(item.title));
            qmenu->addMenu(sub);
            continue;
        }
        QAction* action = qmenu->addAction(QString::fromStdString(item.title));
        action->setShortcut(shortcut(item));
        action->setEnabled(item.enabled);
        // Only checked items are made checkable; an unchecked item shows no check mark at all.
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (const char* icon = themeIconName(item.symbolName); *icon) action->setIcon(QIcon::fromTheme(icon));
        if (item.action) {
            // The lambda holds its own copy of the item, so the action still works once the Menu
            // is gone and is handed that copy. Using qmenu as the context ends the connection with
            // the menu.
            QObject::connect(action, &QAction::triggered, qmenu, [item] { item.action(item); });
        } else if (!item.standardAction.empty()) {
            QObject::connect(action, &QAction::triggered, qmenu,
                             [command = item.standardAction] { sendStandardAction(command); });
        }
    }
    return qmenu;
}

}  // namespace tilio
