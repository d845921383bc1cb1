/*
 * Checks the settings menu the model builds: its items in order, the disabled "Sort By" heading,
 * the check on the current sort, each item's callback, and titles chosen by language name.
 */
#include <gtest/gtest.h>

#include "Views/ContentView/Core/SettingsMenuModel.hpp"

using namespace tilio;

TEST(SettingsMenuModel, ListsTheFiveOrdersWithTheCurrentOneChecked) {
    std::optional<TilioLaunchSort> chosen;
    int settings = 0, quits = 0;
    // Records which sort was chosen and counts settings and quit calls, so each item's action can
    // be checked.
    SettingsMenuModel model{TilioLaunchSort::recent, [&] { ++settings; },
                            [&](TilioLaunchSort sort) { chosen = sort; }, [&] { ++quits; }};
    const Menu menu = model.makeMenu("english");

    std::vector<std::string> titles;
    for (const auto& item : menu.items) titles.push_back(item.isSeparator() ? "-" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open Settings", "-", "Sort By", "Default", "Name", "Recently Used",
                                                "Most Used", "Recently Added", "-", "Quit"}));
    // Index 2 is the heading, so it must not be selectable.
    EXPECT_FALSE(menu.items[2].enabled);
    for (int i = 3; i < 8; ++i) {
        EXPECT_TRUE(menu.items[i].enabled);
        // Only index 5, "Recently Used", matches the model's current sort and is checked.
        EXPECT_EQ(menu.items[i].checked, i == 5) << titles[i];
        EXPECT_TRUE(menu.items[i].keyEquivalent.empty());
    }

    // The action is given the item itself, and the chosen sort is read from its representedObject.
    menu.items[4].action(menu.items[4]);
    EXPECT_EQ(chosen, TilioLaunchSort::alphabetical);
    MenuItem stray = menu.items[4];
    // A representedObject naming no sort order must make the action do nothing.
    stray.representedObject = std::string("byColour");
    chosen.reset();
    stray.action(stray);
    EXPECT_EQ(chosen, std::nullopt) << "an item naming no order does nothing";
    menu.items[0].action(menu.items[0]);
    menu.items[9].action(menu.items[9]);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);

    // Each call builds a fresh menu, and the language string selects the titles.
    const Menu japanese = model.makeMenu("japanese");
    EXPECT_EQ(japanese.items[2].title, "並べ替え");
    EXPECT_EQ(japanese.items[4].title, "名前");
}
