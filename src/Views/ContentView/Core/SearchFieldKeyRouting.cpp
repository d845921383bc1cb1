/*
 * Pure functions with no state: route picks what a key press in the search field does from the
 * key, its modifiers, input-method composition and a carry in progress; hidesPlaceholderFirst says
 * whether an empty field's placeholder should go before a key reaches it.
 */
#include "Views/ContentView/Core/SearchFieldKeyRouting.hpp"

namespace tilio {

SearchFieldKeyRouting::Route SearchFieldKeyRouting::route(Key key, Modifiers modifiers, bool isComposing,
                                                         bool carryUnderWay) {
    if (key == Key::escape) return {Action::escape, std::nullopt};
    if (carryUnderWay) return {Action::hold, std::nullopt};
    // A default Route is passToField with no move, so while an input method composes it gets every
    // key except Escape.
    if (isComposing) return {};
    if (modifiers.command) {
        if (key == Key::right) return {Action::nextPage, std::nullopt};
        if (key == Key::left) return {Action::previousPage, std::nullopt};
    }
    // Return and Enter are checked before the modifier filter, so they commit with Option or
    // Control held as well.
    if (key == Key::returnKey || key == Key::keypadEnter) return {Action::commit, std::nullopt};
    // Shift alone is not filtered here, so Shift-arrows still move the selection.
    if (modifiers.command || modifiers.option || modifiers.control) return {};
    switch (key) {
        case Key::left: return {Action::moveSelection, SearchSelectionMove::left};
        case Key::right: return {Action::moveSelection, SearchSelectionMove::right};
        case Key::up: return {Action::moveSelection, SearchSelectionMove::up};
        case Key::down: return {Action::moveSelection, SearchSelectionMove::down};
        default: return {};
    }
}

bool SearchFieldKeyRouting::hidesPlaceholderFirst(Key key, Modifiers modifiers, std::string_view typedText,
                                                  bool fieldIsEmpty) {
    // Only Key::other with no Command or Control can type. Bytes at 0x80 and above count as
    // printable, so any UTF-8 multibyte character hides the placeholder; "\t" alone does not.
    if (!fieldIsEmpty || modifiers.command || modifiers.control) return false;
    if (key != Key::other) return false;
    // At least one character that is not a control character.
    for (unsigned char c : typedText)
        if (c >= 0x20 && c != 0x7f) return true;
    return false;
}

}  // namespace tilio
