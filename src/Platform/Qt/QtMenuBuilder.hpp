#pragma once

#include <QKeySequence>

#include "Platform/Menu.hpp"

class QMenu;
class QWidget;

namespace tilio {

// Turns a Menu into a QMenu: titles, shortcuts (command is Control), check
// marks, enabled state, theme icons for the symbol names, and actions that
// run the item's action with the item (its represented object included).
class QtMenuBuilder {
public:
    static QMenu* build(const Menu& menu, QWidget* parent = nullptr);
    static QKeySequence shortcut(const MenuItem& item);
    // A freedesktop icon name for a symbol name, empty when there is none.
    static const char* themeIconName(const std::string& symbolName);
    // Sends a standard editing command ("undo:", "copy:", …) to the focused text field.
    static void sendStandardAction(const std::string& action);
};

}  // namespace tilio
