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
#include "EndToEnd/ShownGridEndToEnd.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

bool holdsAFolder(const LayoutText& layout) {
    for (const auto& page : layout)
        for (const auto& item : page)
            if (item.find('[') != std::string::npos) return true;
    return false;
}

class TileDragCancelEndToEnd : public ShownGridEndToEnd {
protected:
    TileDragCancelEndToEnd() : ShownGridEndToEnd("end-to-end-drag-cancel") {}

    // Turns to the second page, which is then the page as before the drag.
    void turnToSecondPage() {
        // A key that comes before the search field has the keyboard is lost: pressed until the page turned.
        const auto secondPage = [&](const QImage& screen) {
            return ProgramUnderXvfb::showsTiles(screen) &&
                   program().colouredIconsShown(screen) <= static_cast<int>(initial_[1].size());
        };
        before_ = QImage();
        for (int tries = 0; tries < 10 && before_.isNull(); ++tries)
            if (program().key("ctrl+Right")) before_ = program().settledScreenshot(secondPage, tries == 9 ? patience : 2);
        ASSERT_FALSE(before_.isNull()) << "Ctrl+Right turned to the second page";
    }

    // Presses the tile at `slot` and moves past the drag threshold.
    void pressAndCarry(int slot) {
        const QPoint start = program().tileIconCentre(slot);
        ASSERT_TRUE(program().mouseDown(start));
        ASSERT_TRUE(program().moveInSteps(start + QPoint(4, 4), 4));
        ASSERT_TRUE(program().moveInSteps(start + QPoint(12, 12), 4));
    }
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
        ASSERT_TRUE(program.moveInSteps({program.screenWidth() - 8, secondRowY}, 20));
        // The first tile, which the carry leaves in place, moves as the next page slides in; the
        // pointer leaves the edge then, before a second turn.
        const QImage first = tileAt(program, before_, 0);
        ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
            [&] {
                const QImage now = program.screenshot();
                return !now.isNull() && difference(tileAt(program, now, 0), first) >= samePictureLimit(first);
            },
            patience))
            << "the next page slid in";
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

    // Under the gap between two tiles of row 2, below the drop squares: the tile goes between them.
    const auto below = [&](int slot) {
        return (program.tileIconCentre(slot) + program.tileIconCentre(slot + 1)) / 2 + QPoint(0, 60);
    };
    // Resting under the gap after `slot`, the page shows the tiles up to it one slot on, that
    // slot bare, and the rest from row 3 on where they were: the slots drawn otherwise. (The
    // tile moved from the start of row 2 to the end of row 1 may differ by more than smoothing.)
    const int rowEnd = 6;
    const auto notCarriedTo = [&](int slot, const QImage& screen) {
        std::vector<int> differing;
        for (int s = 0; s < pageSlots; ++s)
            if ((s < slot || s >= 14) && s != rowEnd && !drawnAs(screen, s, before_, s < slot ? s + 1 : s))
                differing.push_back(s);
        return differing;
    };
    const auto carriedTo = [&](int slot) {
        return [&, slot](const QImage& screen) { return notCarriedTo(slot, screen).empty(); };
    };
    ASSERT_NO_FATAL_FAILURE(pressAndCarry(0));
    ASSERT_TRUE(program.moveInSteps(below(9), 30));
    const QImage resting = settledWhere(carriedTo(9));
    save(resting, "2-carried");
    ASSERT_FALSE(resting.isNull()) << "the carry shows on the page; drawn otherwise: "
                                   << ::testing::PrintToString(notCarriedTo(9, program.screenshot()));

    ASSERT_TRUE(program.key(c.key));
    // On to the next gap: once that shows, the key was handled before it.
    ASSERT_TRUE(program.moveInSteps(below(10), 10));
    const QImage after = settledWhere(carriedTo(10));
    save(after, "3-page-turn-key");
    EXPECT_FALSE(after.isNull()) << "the view did not turn and the carry goes on on the page shown; drawn otherwise: "
                                 << ::testing::PrintToString(notCarriedTo(10, program.screenshot()));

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
    std::vector<int> drawnOtherwise;
    for (int s = 0; s < pageSlots; ++s)
        if (s != rowEnd && !drawnAs(dropped, s, before_, s < 10 ? s + 1 : s == 10 ? 0 : s)) drawnOtherwise.push_back(s);
    EXPECT_EQ(drawnOtherwise, std::vector<int>{}) << "drawn where it is saved, the others closed up before it";

    ASSERT_TRUE(program.click(program.tileIconCentre(10)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1, patience)) << "and it opens from where it is drawn";
}

INSTANTIATE_TEST_SUITE_P(Cases, PageTurnKeyDuringACarry,
                         ::testing::Values(PageTurnKeyCase{"CtrlRightOnTheFirstPage", 0, "ctrl+Right"},
                                           PageTurnKeyCase{"CtrlLeftOnTheSecondPage", 1, "ctrl+Left"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
