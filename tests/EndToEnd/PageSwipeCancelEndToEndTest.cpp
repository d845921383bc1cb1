// The program under Xvfb and a window manager, a page swipe held with the button
// through xdotool when a key hides the panel: the button goes up while the panel
// is hidden, and the panel summoned again rests on the page shown before the
// swipe, with its dots, and opens the tile clicked where it is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "EndToEnd/ShownGridEndToEnd.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct HidingKey {
    const char* name;
    const char* key;
};

void PrintTo(const HidingKey& c, std::ostream* out) { *out << c.name; }

class PageSwipeHeldWhenHidden : public ShownGridEndToEnd, public ::testing::WithParamInterface<HidingKey> {
protected:
    PageSwipeHeldWhenHidden() : ShownGridEndToEnd("end-to-end-swipe-cancel") {}

    // Where on its row of `screen` the tile that `slot` showed before is drawn: the centre of the
    // best match, none where it is drawn nowhere on that row.
    std::optional<QPoint> whereDrawn(const QImage& screen, int slot) {
        const QImage tile = tileAt(program(), before_, slot);
        const int y = program().tileIconCentre(slot).y();
        std::optional<QPoint> best;
        std::int64_t bestDifference = samePictureLimit(tile);
        for (int x = tile.width() / 2; x + tile.width() / 2 <= screen.width(); ++x)
            if (const auto d = difference(screen.copy(x - tile.width() / 2, y - tile.height() / 2, tile.width(),
                                                      tile.height()),
                                          tile);
                d < bestDifference)
                bestDifference = d, best = QPoint(x, y);
        return best;
    }
};

// Pressed on the gap between the fifth and sixth tiles of row 2 and moved 600 pixels to the
// left, towards the second page, and held there; the key hides the panel, the button goes up
// while it is hidden, and F4 summons the panel again.
TEST_P(PageSwipeHeldWhenHidden, TheNextSummonShowsThePageOfBeforeAndItsTilesOpen) {
    const HidingKey& c = GetParam();
    ProgramUnderXvfb& program = this->program();
    save(before_, "1-before");
    const int last = 6;  // of row 1: the tile a swipe left short of a page leaves on the screen
    const std::string name = initial_[0][last];
    const std::string bundle = bundleNamed(program, name);

    const QPoint gap = (program.tileIconCentre(11) + program.tileIconCentre(12)) / 2;
    ASSERT_TRUE(program.mouseDown(gap));
    ASSERT_TRUE(program.moveInSteps(gap - QPoint(600, 0), 30));
    const QImage swiped = program.settledScreenshot({}, patience);
    save(swiped, "2-swiped");
    ASSERT_FALSE(swiped.isNull());
    ASSERT_FALSE(drawnAsBefore(swiped)) << "the pages follow the pointer";

    ASSERT_TRUE(program.key(c.key));
    ASSERT_TRUE(program.waitForPanelHidden(patience)) << c.key << " hid the panel";
    ASSERT_TRUE(program.mouseUp());
    restPointer();
    ASSERT_FALSE(program.settledScreenshot({}, patience).isNull());

    QImage shown;
    ASSERT_NO_FATAL_FAILURE(summonAgain("3-summoned", shown));
    EXPECT_TRUE(drawnAsBefore(shown)) << "summoned again, the first page rests where it did, its dot lit; otherwise: "
                                      << ::testing::PrintToString(slotsDrawnOtherwise(shown));

    const auto drawn = whereDrawn(shown, last);
    ASSERT_TRUE(drawn) << name << " is drawn on its row";
    EXPECT_EQ(drawn->x(), program.tileIconCentre(last).x()) << "in its place";
    ASSERT_TRUE(program.click(*drawn));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1, patience)) << "the click where " << name << " is drawn opened it";
}

INSTANTIATE_TEST_SUITE_P(Cases, PageSwipeHeldWhenHidden,
                         ::testing::Values(HidingKey{"F4", "F4"}, HidingKey{"Escape", "Escape"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
