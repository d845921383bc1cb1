// The program under Xvfb and a window manager, a tile carried with the button held through
// xdotool: the panel then acts on the pointer, the release, Escape and its hides alone, so a
// second button opens no menu and typed keys neither search nor take the drop off the page
// shown; Ctrl+comma dismisses the panel, carry or not, and shows the settings window in front.
// Each end is checked on the screen, in the saved layout and by a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "EndToEnd/ScreenTiles.hpp"
#include "EndToEnd/SettledScreen.hpp"
#include "EndToEnd/TileCarryEndToEnd.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

constexpr const char* settingsWindow = "Tilio Settings";

class CarryInput : public TileCarryEndToEnd {
protected:
    CarryInput() : TileCarryEndToEnd("carry-input") {}

    // Whether the tile at `slot` is lit as the place of a new folder: its glass square stands
    // around the icon, where the screen before the drag shows the background.
    bool litAt(const QImage& screen, int slot) {
        const QPoint centre = program().tileIconCentre(slot);
        std::int64_t sum = 0, pixels = 0;
        for (int r : {48, 50})
            for (int d = -r; d <= r; ++d)
                for (const QPoint at : {QPoint(d, -r), QPoint(d, r), QPoint(-r, d), QPoint(r, d)}) {
                    const QRgb p = screen.pixel(centre + at), q = before_.pixel(centre + at);
                    sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
                    ++pixels;
                }
        return sum > pixels * 48;
    }

    // Whether `screen` shows around the rested pointer what `was` shows there: no tile floats.
    bool nothingAtRest(const QImage& screen, const QImage& was) {
        const QRect around(program().screenWidth() / 2 - 64, program().screenHeight() - 72, 128, 72);
        return SettledScreen::difference(screen.copy(around), was.copy(around)).isEmpty();
    }

    // The carried tile's icon under the pointer at `at`.
    static QImage carriedIconAt(const QImage& screen, QPoint at) { return screen.copy(at.x() - 32, at.y() - 32, 64, 64); }

    // Whether `screen` is `was` but for the caret's blink and the band of `row` and the row below,
    // where a tile is carried over bare slots.
    bool sameBesideRow(const QImage& was, const QImage& screen, int row) {
        const int pitch = program().tileIconCentre(7).y() - program().tileIconCentre(0).y();
        const int top = program().tileIconCentre(row * 7).y() - pitch / 2, bottom = top + 2 * pitch;
        for (const QRect part : {QRect(0, 0, was.width(), top), QRect(0, bottom, was.width(), was.height() - bottom)}) {
            const QRect changed = SettledScreen::difference(was.copy(part), screen.copy(part));
            if (changed.width() > SettledScreen::caretWidth || changed.height() > SettledScreen::caretHeight)
                return false;
        }
        return true;
    }
};

// --- A second button during a carry

// Ærø Notes (row 1, column 3) is carried onto Key Ring (row 3, column 4) until it lights, and
// the right button clicked there with the left held: no menu comes, and the carry goes on under
// the gap after row 2, column 3, where the release drops it, no folder made. The tile is drawn
// and saved there and opens from there.
TEST_F(CarryInput, ARightClickOpensNoMenuAndTheReleaseDropsTheTile) {
    ProgramUnderXvfb& program = this->program();
    const int pressed = 2, target = 17, rest = 9;
    const std::string name = initial_[0][pressed];
    const std::string bundle = bundleNamed(program, name);
    save(before_, "1-before");

    ASSERT_NO_FATAL_FAILURE(pressAndCarry(pressed));
    ASSERT_TRUE(program.moveInSteps(program.tileIconCentre(target), 30));
    ASSERT_TRUE(program.moveInSteps(program.tileIconCentre(target) + QPoint(1, 0), 8, 40));
    const QImage lit = settledWhere([&](const QImage& screen) { return litAt(screen, target); });
    save(lit, "2-lit");
    ASSERT_FALSE(lit.isNull()) << initial_[0][target] << " lit under the carried tile";

    const auto popups = program.popupFrames().size();
    ASSERT_TRUE(program.click(program.tileIconCentre(target), 3));
    // On under the gap: once the page shows the carry there, the click was handled before.
    ASSERT_TRUE(program.moveInSteps(belowGapAfter(rest), 20));
    const QImage moved = settledWhere([&](const QImage& screen) {
        return program.popupFrames().size() != popups || slotsNotMakingRoom(pressed, rest, screen).empty();
    });
    save(moved, "3-clicked-and-moved");
    ASSERT_EQ(program.popupFrames().size(), popups) << "the click opened a menu";
    ASSERT_FALSE(moved.isNull()) << "the carry went on under the gap; drawn otherwise: "
                                 << ::testing::PrintToString(slotsNotMakingRoom(pressed, rest, program.screenshot()));

    ASSERT_TRUE(program.mouseUp());
    LayoutText expected = initial_;
    std::rotate(expected[0].begin() + pressed, expected[0].begin() + pressed + 1, expected[0].begin() + rest + 1);
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedLayout() != initial_; }, patience))
        << "the drop was saved";
    restPointer();
    const QImage dropped =
        settledWhere([&](const QImage& screen) { return slotsNotDropped(pressed, rest, screen).empty(); });
    save(dropped, "4-dropped");
    const LayoutText saved = program.savedLayout();
    EXPECT_EQ(saved, expected) << "saved where it was dropped";
    EXPECT_FALSE(holdsAFolder(saved)) << "no folder was made";
    EXPECT_FALSE(dropped.isNull()) << "drawn where it is saved; drawn otherwise: "
                                   << ::testing::PrintToString(slotsNotDropped(pressed, rest, program.screenshot()));
    EXPECT_TRUE(nothingAtRest(program.screenshot(), before_)) << "no tile floats by the pointer";

    ASSERT_TRUE(program.click(program.tileIconCentre(rest)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1, patience)) << "the click on it opened " << name;
    EXPECT_EQ(program.savedLayout(), expected) << "the click moved nothing";
}

// --- Typing during a carry

// Ærø Notes is carried to the second page by the right edge, into its bare row 4; "q" and then
// Backspace, typed with the button held, neither search nor turn the view: the page stays as it
// was, the carried tile following the pointer. Released there, the tile lands after the page's
// last tile, is drawn and saved there, no folder made, and opens from there.
TEST_F(CarryInput, TypedKeysLeaveTheCarryOnThePageShown) {
    ProgramUnderXvfb& program = this->program();
    const int pressed = 2, bareRow = 3;
    const std::string name = initial_[0][pressed];
    const std::string bundle = bundleNamed(program, name);
    const int count = static_cast<int>(initial_[1].size());
    ASSERT_LE(count, bareRow * 7) << "row 4 of the second page is bare";
    save(before_, "1-before");

    ASSERT_NO_FATAL_FAILURE(pressAndCarry(pressed));
    ASSERT_TRUE(program.moveInSteps({program.tileIconCentre(10).x(), program.tileIconCentre(9).y()}, 20));
    ASSERT_NO_FATAL_FAILURE(carryToTheRightEdge());
    // Below the icons of row 4, columns 4 to 6, away from the column of the press.
    const auto inBareRow = [&](int column) { return program.tileIconCentre(bareRow * 7 + column) + QPoint(0, 60); };
    ASSERT_TRUE(program.moveInSteps(inBareRow(3), 20));
    const QImage carried = settledWhere([&](const QImage& screen) {
        const QImage bare = carriedIconAt(screen, inBareRow(2));
        return program.colouredIconsShown(screen) <= count + 1 &&
               difference(carriedIconAt(screen, inBareRow(3)), bare) >= samePictureLimit(bare);
    });
    save(carried, "2-carried");
    ASSERT_FALSE(carried.isNull()) << "the second page shows, the tile carried in its bare row 4";

    // Each key, then a move along the row: once the tile shows there, the key was handled before.
    int column = 3;
    for (const char* key : {"q", "BackSpace"}) {
        ASSERT_TRUE(program.key(key));
        ASSERT_TRUE(program.moveInSteps(inBareRow(++column), 10));
        const QImage after = settledWhere([&](const QImage& screen) {
            return !sameBesideRow(carried, screen, bareRow) ||
                   difference(carriedIconAt(screen, inBareRow(column)), carriedIconAt(carried, inBareRow(3))) <
                       samePictureLimit(carriedIconAt(carried, inBareRow(3)));
        });
        save(after, std::string("3-") + key);
        ASSERT_FALSE(after.isNull());
        EXPECT_TRUE(sameBesideRow(carried, after, bareRow))
            << "after " << key << ", the search field and the second page are as they were";
    }

    ASSERT_TRUE(program.mouseUp());
    LayoutText expected = initial_;
    expected[0].erase(expected[0].begin() + pressed);
    expected[1].push_back(name);
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedLayout() != initial_; }, patience))
        << "the drop was saved";
    restPointer();
    const auto droppedLast = [&](const QImage& screen) {
        std::vector<int> differing;
        for (int s = 0; s <= count; ++s)
            if (!(s < count ? drawnAs(screen, s, carried, s) : drawnAs(screen, s, before_, pressed)))
                differing.push_back(s);
        return differing;
    };
    const QImage dropped = settledWhere([&](const QImage& screen) { return droppedLast(screen).empty(); });
    save(dropped, "4-dropped");
    const LayoutText saved = program.savedLayout();
    EXPECT_EQ(saved, expected) << "saved after the last tile of the second page";
    EXPECT_FALSE(holdsAFolder(saved)) << "no folder was made";
    EXPECT_FALSE(dropped.isNull()) << "drawn after the last tile of the second page; drawn otherwise: "
                                   << ::testing::PrintToString(droppedLast(program.screenshot()));
    EXPECT_TRUE(nothingAtRest(program.screenshot(), carried)) << "no tile floats by the pointer";

    ASSERT_TRUE(program.click(program.tileIconCentre(count)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1, patience)) << "the click on it opened " << name;
}

// --- Ctrl+comma over the panel

struct SettingsShortcutCase {
    const char* name;
    bool carrying;
};

void PrintTo(const SettingsShortcutCase& c, std::ostream* out) { *out << c.name; }

class SettingsShortcutOverThePanel : public CarryInput,
                                     public ::testing::WithParamInterface<SettingsShortcutCase> {};

// Ctrl+comma, with or without a tile carried (Ærø Notes, rested under the gap after row 2,
// column 3): the panel is dismissed and the settings window has the keyboard, the saved layout
// as before. Once the settings window is closed (Alt+F4, to the window with the keyboard) and
// the panel summoned again, the page is drawn as before, nothing floating, and a click on the
// third tile opens Ærø Notes.
TEST_P(SettingsShortcutOverThePanel, DismissesThePanelAndShowsTheSettingsInFront) {
    const SettingsShortcutCase& c = GetParam();
    ProgramUnderXvfb& program = this->program();
    const int pressed = 2, rest = 9;
    const std::string name = initial_[0][pressed];
    const std::string bundle = bundleNamed(program, name);
    const std::string savedBefore = program.pagesJson();
    save(before_, "1-before");

    if (c.carrying) {
        ASSERT_NO_FATAL_FAILURE(pressAndCarry(pressed));
        ASSERT_TRUE(program.moveInSteps(belowGapAfter(rest), 30));
        const QImage carried =
            settledWhere([&](const QImage& screen) { return slotsNotMakingRoom(pressed, rest, screen).empty(); });
        save(carried, "2-carried");
        ASSERT_FALSE(carried.isNull()) << "the carry shows on the page";
    }

    ASSERT_TRUE(program.key("ctrl+comma"));
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.focusedWindow(settingsWindow).has_value(); },
                                            patience))
        << "the settings window has the keyboard";
    const bool dismissed = program.waitForPanelHidden(patience);
    const QImage settings = program.settledScreenshot({}, patience);
    save(settings, "3-settings");
    ASSERT_TRUE(dismissed) << "the panel was dismissed";
    EXPECT_TRUE(program.windowShown(settingsWindow));
    if (c.carrying) {
        ASSERT_TRUE(program.mouseUp());
        ASSERT_FALSE(program.settledScreenshot({}, patience).isNull());
    }
    EXPECT_EQ(program.pagesJson(), savedBefore) << "the saved layout is as before";

    ASSERT_TRUE(program.key("alt+F4"));
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return !program.windowShown(settingsWindow); }, patience))
        << "Alt+F4 closed the settings window, which had the keyboard";
    ASSERT_TRUE(program.key("F4"));
    ASSERT_TRUE(program.waitForPanelShown(patience));
    ASSERT_TRUE(program.waitForPanelFocused(patience));
    restPointer();
    const QImage summoned = settledWhere([&](const QImage& screen) { return drawnAsBefore(screen); });
    save(summoned, "4-summoned");
    EXPECT_FALSE(summoned.isNull()) << "summoned again, no tile floats and each is drawn where it was; otherwise: "
                                    << ::testing::PrintToString(slotsDrawnOtherwise(program.screenshot()));
    EXPECT_EQ(program.pagesJson(), savedBefore) << "the saved layout is as before";

    ASSERT_TRUE(program.click(program.tileIconCentre(pressed)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1, patience)) << "the click on the third tile opened " << name;
    EXPECT_EQ(program.savedLayout(), initial_) << "the click moved nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsShortcutOverThePanel,
                         ::testing::Values(SettingsShortcutCase{"WithoutACarry", false},
                                           SettingsShortcutCase{"DuringACarry", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
