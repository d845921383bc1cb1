#pragma once

#include <optional>
#include <string_view>

#include "Views/ContentView/Core/SearchSelectionMove.hpp"

namespace tilio {

// Where a key pressed while the search field edits goes, before the field
// sees it. The order: Escape (even while an input method composes), then
// composition passes everything else through, then Command-Left/Right turn
// pages, Return and keypad Enter commit, plain or Shift arrows move the
// selection; anything else goes to the field. A callback that reports the
// key unused also sends it on to the field. Modifiers name the original
// keys: Command is Ctrl here, Option is Alt, Control is the Meta key.
// While a carry is under way (PanelCarry) every key but Escape is held back:
// nothing types, searches, opens or moves the selection under what is carried.
struct SearchFieldKeyRouting {
    enum class Key { escape, returnKey, keypadEnter, left, right, up, down, tab, backspace, other };
    struct Modifiers {
        bool command = false;
        bool option = false;
        bool control = false;
        bool shift = false;
    };
    enum class Action { passToField, escape, previousPage, nextPage, commit, moveSelection, hold };
    struct Route {
        Action action = Action::passToField;
        std::optional<SearchSelectionMove> move;
        bool operator==(const Route&) const = default;
    };

    static Route route(Key key, Modifiers modifiers, bool isComposing, bool carryUnderWay = false);

    // True when the key about to reach an empty field will put a character
    // in it (or start a composition), so the placeholder goes first.
    static bool hidesPlaceholderFirst(Key key, Modifiers modifiers, std::string_view typedText, bool fieldIsEmpty);
};

}  // namespace tilio
