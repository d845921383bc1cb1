// The rule every input gate of the launch panel asks, one part of a carry at a time: each alone
// is a carry and holds back the notch of a wheel; precise scrolling goes on only for the swipe it makes.
#include <gtest/gtest.h>

#include "Views/ContentView/Core/PanelCarry.hpp"

using namespace tilio;

TEST(PanelCarry, EveryPartAloneIsACarry) {
    struct Row {
        const char* part;
        bool PanelCarry::*flag;
        bool preciseScrollingGoesOn;
    } const rows[] = {
        {"a tile pressed", &PanelCarry::tilePressed, false},
        {"a tile carried", &PanelCarry::tileCarried, false},
        {"a hand-in pending", &PanelCarry::handInPending, false},
        {"a tile on its way home", &PanelCarry::returningHome, false},
        {"a page drag", &PanelCarry::pageDragged, false},
        {"a swipe", &PanelCarry::swiping, true},
        {"a member held", &PanelCarry::memberHeld, false},
    };
    EXPECT_FALSE(PanelCarry{}.isUnderWay());
    EXPECT_FALSE(PanelCarry{}.holdsBackTheWheel());
    EXPECT_FALSE(PanelCarry{}.holdsBackPreciseScrolling());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.part);
        PanelCarry carry;
        carry.*row.flag = true;
        EXPECT_TRUE(carry.isUnderWay());
        EXPECT_TRUE(carry.holdsBackTheWheel()) << "a notch turns no page under it";
        EXPECT_EQ(carry.holdsBackPreciseScrolling(), !row.preciseScrollingGoesOn);
    }
}
