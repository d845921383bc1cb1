#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tilio {

struct Menu;

// One entry of a menu. Modifier flags name the original platform's keys;
// "command" is the Control key on this platform.
struct MenuItem {
    enum class Kind { action, separator };
    enum Modifier : std::uint32_t { command = 1u << 0, shift = 1u << 1, option = 1u << 2, control = 1u << 3 };

    Kind kind = Kind::action;
    std::string title;
    std::string keyEquivalent;  // one character; an upper-case letter implies shift
    std::uint32_t modifiers = 0;
    std::string symbolName;     // picture, by the original platform's symbol name
    bool enabled = true;
    bool checked = false;
    std::any representedObject;
    std::function<void(const MenuItem&)> action;  // none: the item does nothing (or a standard editing command)
    std::string standardAction;                   // e.g. "undo:", sent to the focused text field
    std::shared_ptr<Menu> submenu;

    static MenuItem separator() {
        MenuItem item;
        item.kind = Kind::separator;
        return item;
    }
    bool isSeparator() const { return kind == Kind::separator; }
};

// A menu as plain data: built by controllers, shown by a MenuPresenter.
struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

}  // namespace tilio
