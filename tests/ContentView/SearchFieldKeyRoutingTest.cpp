/*
 * Checks the decision table that routes a key press in the search field to an action, from the
 * key, its modifiers, whether an input method is composing, and whether a tile is being carried.
 * It also checks the rule for hiding the placeholder before a keystroke. Each routing case lives
 * in one table, and SCOPED_TRACE names the row that fails.
 */
#include <gtest/gtest.h>

#include "Views/ContentView/Core/SearchFieldKeyRouting.hpp"

using namespace tilio;
using K = SearchFieldKeyRouting::Key;
using A = SearchFieldKeyRouting::Action;

// The rows show Escape escaping even while composing or carrying a tile, and every other key,
// Command-Right included, held while a tile is carried. Return and arrows pass to the input method
// while composing. Command with Left or Right turns pages, Shift allowed. Return and keypad Enter
// commit regardless of Option. Plain or Shift Up/Down move the selection, while Command, Option or
// Control arrows pass through.
TEST(SearchFieldKeyRouting, TakesKeysInTheMonitorsOrder) {
    struct Case {
        const char* what;
        K key;
        SearchFieldKeyRouting::Modifiers modifiers;
        bool composing;
        A action;
        std::optional<SearchSelectionMove> move;
        // Defaults to false so the rows without a carried tile can leave it out.
        bool tileCarried = false;
    };
    const Case cases[] = {
        {"Escape", K::escape, {}, false, A::escape, std::nullopt},
        {"Escape while composing", K::escape, {}, true, A::escape, std::nullopt},
        {"Return while composing goes to the input method", K::returnKey, {}, true, A::passToField, std::nullopt},
        {"arrow while composing", K::down, {}, true, A::passToField, std::nullopt},
        {"Command-Right", K::right, {.command = true}, false, A::nextPage, std::nullopt},
        {"Command-Shift-Left", K::left, {.command = true, .shift = true}, false, A::previousPage, std::nullopt},
        {"Command-Down is left to the field", K::down, {.command = true}, false, A::passToField, std::nullopt},
        {"Return", K::returnKey, {}, false, A::commit, std::nullopt},
        {"keypad Enter with Option", K::keypadEnter, {.option = true}, false, A::commit, std::nullopt},
        {"Shift-Down moves", K::down, {.shift = true}, false, A::moveSelection, SearchSelectionMove::down},
        {"Up", K::up, {}, false, A::moveSelection, SearchSelectionMove::up},
        {"Option-Down is left to the field", K::down, {.option = true}, false, A::passToField, std::nullopt},
        {"Control-Left is left to the field", K::left, {.control = true}, false, A::passToField, std::nullopt},
        {"a letter", K::other, {}, false, A::passToField, std::nullopt},
        {"Escape with a tile carried", K::escape, {}, false, A::escape, std::nullopt, true},
        {"Escape with a tile carried while composing", K::escape, {}, true, A::escape, std::nullopt, true},
        {"a letter with a tile carried", K::other, {}, false, A::hold, std::nullopt, true},
        {"Backspace with a tile carried", K::backspace, {}, false, A::hold, std::nullopt, true},
        {"Return with a tile carried", K::returnKey, {}, false, A::hold, std::nullopt, true},
        {"Tab with a tile carried", K::tab, {.shift = true}, false, A::hold, std::nullopt, true},
        {"Command-Right with a tile carried", K::right, {.command = true}, false, A::hold, std::nullopt, true},
        {"Command-V with a tile carried", K::other, {.command = true}, false, A::hold, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The move is compared as well, so every row that does not move the selection must yield
        // no move.
        const auto route = SearchFieldKeyRouting::route(c.key, c.modifiers, c.composing, c.tileCarried);
        EXPECT_EQ(route.action, c.action);
        EXPECT_EQ(route.move, c.move);
    }
}

// The last argument is whether the field is still empty. Only a non-Command key of the other kind
// with text hides the placeholder. Tab and Backspace, which produce control characters, do not
// count, and neither does an empty string, as from a lone modifier.
TEST(SearchFieldKeyRouting, PlaceholderGoesOnlyBeforeATypedCharacter) {
    EXPECT_TRUE(SearchFieldKeyRouting::hidesPlaceholderFirst(K::other, {}, "a", true));
    // Shift with multi-byte text still counts as typing.
    EXPECT_TRUE(SearchFieldKeyRouting::hidesPlaceholderFirst(K::other, {.shift = true}, "\xE3\x81\x82", true));
    EXPECT_FALSE(SearchFieldKeyRouting::hidesPlaceholderFirst(K::other, {}, "a", false)) << "text already there";
    EXPECT_FALSE(SearchFieldKeyRouting::hidesPlaceholderFirst(K::other, {.command = true}, "a", true));
    EXPECT_FALSE(SearchFieldKeyRouting::hidesPlaceholderFirst(K::tab, {}, "\t", true));
    EXPECT_FALSE(SearchFieldKeyRouting::hidesPlaceholderFirst(K::backspace, {}, "\b", true));
    EXPECT_FALSE(SearchFieldKeyRouting::hidesPlaceholderFirst(K::other, {}, "", true)) << "a lone modifier";
}
