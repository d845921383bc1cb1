// The program under Xvfb, its tiles dragged with the pointer through xdotool:
// a reorder and a folder made by a drop, each checked in the saved layout and
// on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// The inside of the icon at `slot`: opaque, so the same whatever lies behind the tile
// (the background darkens towards the edges of the screen).
QImage tileAt(const ProgramUnderXvfb& program, const QImage& screen, int slot) {
    const QPoint icon = program.tileIconCentre(slot);
    return screen.copy(icon.x() - 32, icon.y() - 32, 64, 64);
}

std::int64_t difference(const QImage& a, const QImage& b) {
    std::int64_t sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

// For each of the first `count` slots of `after`, the slot of `before` whose tile it shows
// (-1: none of them, as for a new folder).
std::vector<int> shownOrder(const ProgramUnderXvfb& program, const QImage& before, const QImage& after, int count) {
    std::vector<QImage> tiles;
    for (int slot = 0; slot < count + 2; ++slot) tiles.push_back(tileAt(program, before, slot));
    std::vector<int> order;
    for (int slot = 0; slot < count; ++slot) {
        const QImage now = tileAt(program, after, slot);
        int best = -1;
        std::int64_t bestDifference = LLONG_MAX;
        for (int k = 0; k < static_cast<int>(tiles.size()); ++k)
            if (const auto d = difference(now, tiles[k]); d < bestDifference) best = k, bestDifference = d;
        // A tile drawn again in another slot is the same picture, up to a little smoothing.
        order.push_back(bestDifference < std::int64_t(now.width()) * now.height() * 3 * 6 ? best : -1);
    }
    return order;
}

struct DraggedProgram {
    ProgramUnderXvfb program;

    // Presses on the tile at `from`, moves in steps past the drag threshold and on to
    // `to`, rests there, releases, and waits for the saved layout to change and the
    // screen to settle. Returns the screen then (null on a timeout).
    QImage drag(int from, QPoint to) {
        const std::string savedBefore = program.pagesJson();
        const QPoint start = program.tileIconCentre(from);
        if (!program.mouseDown(start)) return {};
        if (!program.moveInSteps(start + QPoint(4, 4), 4)) return {};
        if (!program.moveInSteps(start + QPoint(12, 12), 4)) return {};
        if (!program.moveInSteps(to, 30)) return {};
        if (!program.moveInSteps(to + QPoint(1, 0), 8, 40)) return {};
        if (!program.mouseUp()) return {};
        if (!ProgramUnderXvfb::waitUntil([&] { return program.pagesJson() != savedBefore; })) return {};
        // Off the tiles, so no hover mark is in the picture.
        program.moveTo({program.screenWidth() / 2, program.screenHeight() - 8});
        return program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    }
};

}  // namespace

TEST(TileDragEndToEnd, ReorderingAndMakingAFolderAreSavedAsShown) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    DraggedProgram f;
    ProgramUnderXvfb& program = f.program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage().size() >= 8; }, 20))
        << "the first scan saved a full first page";
    const QImage first = program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(first.isNull()) << "the grid shows its tiles";
    ProgramUnderXvfb::save(first, "end-to-end-drag-before");
    const PageText initial = program.savedFirstPage();
    ASSERT_EQ(shownOrder(program, first, first, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}))
        << "every tile of the first row and a half tells itself apart";

    // The first tile into the gap between the third and the fourth, below the drop squares.
    const QPoint gap = (program.tileIconCentre(2) + program.tileIconCentre(3)) / 2 + QPoint(0, 60);
    const QImage reordered = f.drag(0, gap);
    ASSERT_FALSE(reordered.isNull()) << "the drop was saved and the screen settled";
    ProgramUnderXvfb::save(reordered, "end-to-end-drag-reordered");
    PageText expected = initial;
    std::rotate(expected.begin(), expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(program.savedFirstPage(), expected) << "the first application moved to the third slot";
    EXPECT_EQ(shownOrder(program, first, reordered, 8), (std::vector<int>{1, 2, 0, 3, 4, 5, 6, 7}))
        << "the screen shows the saved order";

    // The fourth tile dropped onto the fifth: one folder of both, in the fifth's place,
    // the rest of the page closing up behind it.
    const QImage grouped = f.drag(3, program.tileIconCentre(4));
    ASSERT_FALSE(grouped.isNull()) << "the drop was saved and the screen settled";
    ProgramUnderXvfb::save(grouped, "end-to-end-drag-folder");
    const PageText saved = program.savedFirstPage();
    ASSERT_EQ(saved.size(), expected.size() - 1);
    const std::string& folder = saved[3];
    EXPECT_TRUE(folder.ends_with("[" + expected[4] + "," + expected[3] + "]") ||
                folder.ends_with("[" + expected[3] + "," + expected[4] + "]"))
        << "a folder of the two in the fourth slot: " << folder;
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 3, expected.begin()));
    EXPECT_TRUE(std::equal(saved.begin() + 4, saved.end(), expected.begin() + 5)) << "the rest moved up one slot";
    EXPECT_EQ(shownOrder(program, reordered, grouped, 7), (std::vector<int>{0, 1, 2, -1, 5, 6, 7}))
        << "the screen shows the folder where the saved layout has it, and the page closed up";
}
