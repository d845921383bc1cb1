/*
 * Checks that a KeyboardShortcut round-trips through a plist dictionary holding exactly two
 * integers, and that fromPlist returns nullopt for anything it cannot read whole.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Input/KeyboardShortcut.hpp"

using namespace tilio;

TEST(KeyboardShortcut, StoredFormKeepsTheNumbersBackupsCarry) {
    const KeyboardShortcut optionSpace{49, 2048};
    const PlistValue stored = optionSpace.toPlist();
    // The stored form is exactly the two integer entries, with no other keys.
    EXPECT_EQ(stored, PlistValue(PlistDictionary{{"carbonKeyCode", 49}, {"carbonModifiers", 2048}}));
    EXPECT_EQ(KeyboardShortcut::fromPlist(stored), optionSpace);

    struct Case {
        const char* name;
        PlistValue value;
    };
    // Each value is missing a key, has the wrong type, holds a number out of range, or is not a
    // dictionary; none may yield a partial shortcut.
    const std::vector<Case> unreadable = {
        {"empty dictionary (a cleared shortcut)", PlistDictionary{}},
        {"missing modifiers", PlistDictionary{{"carbonKeyCode", 49}}},
        {"text in place of a number", PlistDictionary{{"carbonKeyCode", "49"}, {"carbonModifiers", 2048}}},
        {"negative key code", PlistDictionary{{"carbonKeyCode", -1}, {"carbonModifiers", 0}}},
        {"modifiers out of range",
         PlistDictionary{{"carbonKeyCode", 49}, {"carbonModifiers", std::int64_t{1} << 40}}},
        {"not a dictionary", PlistValue(true)},
    };
    for (const auto& c : unreadable) {
        // SCOPED_TRACE puts the case name on any failure inside the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyboardShortcut::fromPlist(c.value), std::nullopt);
    }
}
