// The program under Xvfb and a window manager, a tile carried with the button held
// through xdotool: Escape or a hide in the middle of the carry puts everything back
// as it was, and a page-turn key does not take the tile to a page the user does not
// see. Each end is checked on the screen, in the saved layout and by a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "App/Qt/TilioPanel.hpp"
#include "EndToEnd/ScreenTiles.hpp"
#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "EndToEnd/TileCarryEndToEnd.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

class TileDragCancelEndToEnd : public TileCarryEndToEnd {
protected:
    TileDragCancelEndToEnd() : TileCarryEndToEnd("drag-cancel") {}
};

// --- A carry given up: Escape, or a hide with the button still held

enum class GivenUpBy { escape, hide };

struct GiveUpCase {
    const char* name;
    int page;        // of the press
    bool turnsPage;  // carried over to the next page, or a new one, before it is given up
    GivenUpBy by;
};

void PrintTo(const GiveUpCase& c, std::ostream* out) { *out << c.name; }

class TileCarryGivenUp : public TileDragCancelEndToEnd, public ::testing::WithParamInterface<GiveUpCase> {};

// The tile of row 1, column 3 (Ærø Notes on the first page) is carried down into row 2, and
// (turnsPage) right to the edge until the next page slides in, or a new one after the last,
// then into row 3 there; then given up with the button held. The panel, shown again after a
// park, holds no drag: the tiles are drawn as before, the saved layout is as before (an added
// page gone), and a click on the third tile opens it.
TEST_P(TileCarryGivenUp, LeavesTheArrangementAndTheClicksAsBefore) {
    const GiveUpCase& c = GetParam();
    ProgramUnderXvfb& program = this->program();
    if (c.page > 0) {
        ASSERT_NO_FATAL_FAILURE(turnToSecondPage());
    }
    const int pressed = 2;
    const std::string name = initial_[c.page][pressed];
    const std::string bundle = bundleNamed(program, name);
    save(before_, "1-before");

    ASSERT_NO_FATAL_FAILURE(pressAndCarry(pressed));
    const int secondRowY = program.tileIconCentre(9).y();
    ASSERT_TRUE(program.moveInSteps({program.tileIconCentre(10).x(), secondRowY}, 20));
    if (c.turnsPage) {
        // The pointer leaves the edge once the next page slides in, before a second turn.
        ASSERT_NO_FATAL_FAILURE(carryToTheRightEdge());
        ASSERT_TRUE(program.moveInSteps(program.tileIconCentre(16), 20));
        if (c.page + 1 == static_cast<int>(initial_.size())) {
            ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
                [&] { return program.savedLayout().size() == initial_.size() + 1; }, patience))
                << "the turn past the last page added one";
        }
    }
    const QImage carried = program.settledScreenshot({}, patience);
    save(carried, "2-carried");
    ASSERT_FALSE(carried.isNull());
    ASSERT_FALSE(drawnAsBefore(carried)) << "the carry shows on the screen";

    if (c.by == GivenUpBy::escape) {
        ASSERT_TRUE(program.key("Escape"));
        const QImage back =
            settledWhere([&](const QImage& screen) { return !program.panelShown() || drawnAsBefore(screen); });
        save(back, "3-escaped");
        EXPECT_TRUE(program.panelShown()) << "the Escape that gave the carry up left the panel";
        EXPECT_TRUE(drawnAsBefore(back)) << "the page of the press is drawn as before the drag; otherwise: "
                                         << ::testing::PrintToString(slotsDrawnOtherwise(back));
        EXPECT_EQ(program.savedLayout(), initial_) << "the saved layout is as before the drag";

        // The rest of the press starts nothing: the pointer moved on with the button held, to a place
        // between two tiles of row 1 that a carry would take, and the release there.
        const QPoint between = (program.tileIconCentre(4) + program.tileIconCentre(5)) / 2 + QPoint(0, 60);
        ASSERT_TRUE(program.moveInSteps(between, 20));
        ASSERT_FALSE(program.settledScreenshot({}, patience).isNull());
        ASSERT_TRUE(program.mouseUp());
        const QImage released = program.settledScreenshot({}, patience);
        save(released, "4-released");
        EXPECT_TRUE(program.panelShown());
        EXPECT_TRUE(drawnAsBefore(released)) << "the moves and the release did nothing; drawn otherwise: "
                                             << ::testing::PrintToString(slotsDrawnOtherwise(released));
        EXPECT_EQ(program.savedLayout(), initial_) << "the release saved nothing";

        ASSERT_TRUE(program.key("Escape"));
        EXPECT_TRUE(program.waitForPanelHidden(patience)) << "the next Escape dismissed the panel";
    } else {
        ASSERT_TRUE(program.key("F4"));
        ASSERT_TRUE(program.waitForPanelHidden(patience)) << "F4 hid the panel";
        ASSERT_TRUE(program.mouseUp());
        ASSERT_FALSE(program.settledScreenshot({}, patience).isNull());
        EXPECT_EQ(program.savedLayout(), initial_) << "the hide and the release while hidden saved nothing";
    }

    // Parked, then summoned with the pointer where the button went up.
    std::this_thread::sleep_for(std::chrono::duration<double>(TilioPanel::picturesKeptAfterHide + 1));
    QImage shown;
    ASSERT_NO_FATAL_FAILURE(summonAgain("5-summoned", shown));
    EXPECT_TRUE(drawnAsBefore(shown)) << "summoned again, no tile floats and each is drawn where it was; otherwise: "
                                      << ::testing::PrintToString(slotsDrawnOtherwise(shown));
    EXPECT_EQ(program.savedLayout(), initial_) << "the saved layout is as before the drag";

    ASSERT_TRUE(program.click(program.tileIconCentre(pressed)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1, patience)) << "the click on the third tile drawn opened " << name;
    ASSERT_FALSE(program.settledScreenshot({}, patience).isNull());
    const LayoutText after = program.savedLayout();
    EXPECT_FALSE(holdsAFolder(after)) << "no folder was made";
    EXPECT_EQ(after, initial_) << "the click moved nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, TileCarryGivenUp,
                         ::testing::Values(GiveUpCase{"EscapeAfterATurn", 0, true, GivenUpBy::escape},
                                           GiveUpCase{"EscapeOnThePageOfThePress", 0, false, GivenUpBy::escape},
                                           GiveUpCase{"HideAfterATurn", 0, true, GivenUpBy::hide},
                                           GiveUpCase{"EscapeOnAnAddedPage", 1, true, GivenUpBy::escape}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A page-turn key while a tile is carried

struct PageTurnKeyCase {
    const char* name;
    int page;  // of the press, shown before it
    const char* key;
};

void PrintTo(const PageTurnKeyCase& c, std::ostream* out) { *out << c.name; }

class PageTurnKeyDuringACarry : public TileDragCancelEndToEnd,
                                public ::testing::WithParamInterface<PageTurnKeyCase> {};

// The first tile of the page shown is carried into the second row and rested; the key that
// turns to the other page, pressed with the button held, does not turn the view, and the
// carry goes on on the page shown: the tile lands under the pointer there, is saved there
// without a folder, and opens from there.
TEST_P(PageTurnKeyDuringACarry, LeavesTheTileOnThePageShown) {
    const PageTurnKeyCase& c = GetParam();
    ProgramUnderXvfb& program = this->program();
    if (c.page > 0) {
        ASSERT_NO_FATAL_FAILURE(turnToSecondPage());
    }
    save(before_, "1-before");
    const std::string name = initial_[c.page][0];
    const std::string bundle = bundleNamed(program, name);

    const auto carriedTo = [&](int slot) {
        return [&, slot](const QImage& screen) { return slotsNotMakingRoom(0, slot, screen).empty(); };
    };
    ASSERT_NO_FATAL_FAILURE(pressAndCarry(0));
    ASSERT_TRUE(program.moveInSteps(belowGapAfter(9), 30));
    const QImage resting = settledWhere(carriedTo(9));
    save(resting, "2-carried");
    ASSERT_FALSE(resting.isNull()) << "the carry shows on the page; drawn otherwise: "
                                   << ::testing::PrintToString(slotsNotMakingRoom(0, 9, program.screenshot()));

    ASSERT_TRUE(program.key(c.key));
    // On to the next gap: once that shows, the key was handled before it.
    ASSERT_TRUE(program.moveInSteps(belowGapAfter(10), 10));
    const QImage after = settledWhere(carriedTo(10));
    save(after, "3-page-turn-key");
    EXPECT_FALSE(after.isNull()) << "the view did not turn and the carry goes on on the page shown; drawn otherwise: "
                                 << ::testing::PrintToString(slotsNotMakingRoom(0, 10, program.screenshot()));

    ASSERT_TRUE(program.mouseUp());
    LayoutText expected = initial_;
    std::rotate(expected[c.page].begin(), expected[c.page].begin() + 1, expected[c.page].begin() + 11);
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedLayout() != initial_; }, patience))
        << "the drop was saved";
    restPointer();
    const QImage dropped = program.settledScreenshot({}, patience);
    save(dropped, "4-dropped");
    const LayoutText saved = program.savedLayout();
    EXPECT_EQ(saved, expected) << "saved under the pointer on the page shown";
    EXPECT_FALSE(holdsAFolder(saved)) << "no folder was made";
    EXPECT_EQ(slotsNotDropped(0, 10, dropped), std::vector<int>{}) << "drawn where it is saved, the others closed up before it";

    ASSERT_TRUE(program.click(program.tileIconCentre(10)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1, patience)) << "and it opens from where it is drawn";
}

INSTANTIATE_TEST_SUITE_P(Cases, PageTurnKeyDuringACarry,
                         ::testing::Values(PageTurnKeyCase{"CtrlRightOnTheFirstPage", 0, "ctrl+Right"},
                                           PageTurnKeyCase{"CtrlLeftOnTheSecondPage", 1, "ctrl+Left"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
