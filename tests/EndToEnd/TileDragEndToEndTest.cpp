// The program under Xvfb, its tiles dragged with the pointer through xdotool:
// a reorder, a folder made by a drop, and a tile carried to a new page and back
// at the screen's edges, each checked in the saved layout and on the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EndToEnd/ScreenTiles.hpp"
#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// The page the dots under the grid show: the index of the brightest dot.
int litPageDot(const ProgramUnderXvfb& program, const QImage& screen) {
    const QRect row(program.screenWidth() / 2 - 100, program.screenHeight() - 60, 200, 50);
    int lit = -1, index = 0, brightest = 0, peak = 0;
    for (int x = row.left(); x <= row.right() + 1; ++x) {
        int column = 0;
        for (int y = row.top(); x <= row.right() && y <= row.bottom(); ++y)
            column = std::max(column, qGray(screen.pixel(x, y)));
        if (column > 40) {
            peak = std::max(peak, column);
        } else if (peak > 0) {
            if (peak > brightest) brightest = peak, lit = index;
            ++index;
            peak = 0;
        }
    }
    return lit;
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

// Through the upper half of the third row, where the row rule of the page of the
// press gives no slot, to a new page at the right edge and, alone there, back to
// the page before: each time the tile lands under the pointer, is drawn where the
// saved layout has it and opens from there, and the page before shows its tiles
// while the tile comes back.
TEST(TileDragEndToEnd, ATileCarriedToANewPageAndBackLandsWhereItIsDrawnAndAnswers) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(program.waitForPanelFocused());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedLayout().size() >= 2; }, 20))
        << "the first scan saved two pages";
    const LayoutText initial = program.savedLayout();
    const int last = static_cast<int>(initial.size()) - 1;
    const int count = static_cast<int>(initial[last].size());
    ASSERT_TRUE(count >= 8 && count <= 20) << "the last page holds its first row and more, and bare slots";
    // Ctrl-Right until the last page shows (a key that comes before the search field has the
    // keyboard is lost; past the last page it does nothing).
    const auto showLastPage = [&](const std::function<bool(const QImage&)>& shown) {
        QImage image;
        for (int tries = 0; tries < 10 && image.isNull(); ++tries)
            if (program.key("ctrl+Right")) image = program.settledScreenshot(shown, 2);
        return image;
    };
    // Tiles, and fewer coloured icons than the full first page has.
    const QImage lastPage = showLastPage([&](const QImage& image) {
        return ProgramUnderXvfb::showsTiles(image) && program.colouredIconsShown(image) <= count;
    });
    ProgramUnderXvfb::save(lastPage.isNull() ? program.screenshot() : lastPage, "end-to-end-carry-last-page");
    ASSERT_FALSE(lastPage.isNull()) << "Ctrl-Right turned to the last page";
    const std::string dragged = initial[last][1];
    const std::string bundle = bundleNamed(program, dragged);

    // Row 1, column 2, straight down into the upper half of row 3, right to the edge until a new page comes.
    const QPoint press = program.tileIconCentre(1);
    const int thirdRowUpper = program.tileIconCentre(15).y() - 10;
    ASSERT_TRUE(program.mouseDown(press));
    ASSERT_TRUE(program.moveInSteps({press.x(), thirdRowUpper}, 20));
    ASSERT_TRUE(program.moveInSteps({program.screenWidth() - 8, thirdRowUpper}, 30));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedLayout().size() == initial.size() + 1; }))
        << "the hold at the edge added a page";
    ASSERT_TRUE(program.moveInSteps({program.tileIconCentre(3).x(), thirdRowUpper}, 20));
    ASSERT_TRUE(program.mouseUp());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedLayout().back() == PageText{dragged}; }))
        << "the tile was saved alone on the new page";
    // Off the tiles, so no hover mark is in the picture; one tile is not colour enough for showsTiles.
    program.moveTo({program.screenWidth() / 2, program.screenHeight() - 8});
    const QImage newPage = program.settledScreenshot();
    ProgramUnderXvfb::save(newPage, "end-to-end-carry-new-page");
    EXPECT_EQ(shownOrder(program, lastPage, newPage, 2), (std::vector<int>{1, -1}))
        << "drawn in the first slot of the new page, the second bare";
    ASSERT_TRUE(program.click(program.tileIconCentre(0)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 1)) << "and it opens from there";

    // Summoned again on the new page, the lone tile goes back the same way to the left edge.
    ASSERT_TRUE(program.waitForPanelHidden());
    ASSERT_TRUE(program.key("F4") && program.waitForPanelShown() && program.waitForPanelFocused());
    program.moveTo({program.screenWidth() / 2, program.screenHeight() - 8});
    const QImage summoned = showLastPage(
        [&](const QImage& image) { return shownOrder(program, lastPage, image, 2) == std::vector<int>{1, -1}; });
    ProgramUnderXvfb::save(summoned.isNull() ? program.screenshot() : summoned, "end-to-end-carry-summoned");
    ASSERT_FALSE(summoned.isNull()) << "Ctrl-Right turned to the new page";
    const QPoint lone = program.tileIconCentre(0);
    ASSERT_TRUE(program.mouseDown(lone));
    ASSERT_TRUE(program.moveInSteps({lone.x(), thirdRowUpper}, 20));
    // Held at the left edge until the dots show the page before, then moved away at once, for a
    // place past that page's last tile: row 3, column 4. A loaded machine may draw the turn so
    // late that a second turn comes a second after the first: the tile is then carried back to the
    // other edge, until the page before is the one shown.
    const int pageBefore = litPageDot(program, summoned) - 1;
    const QPoint away{program.tileIconCentre(2).x(), thirdRowUpper};
    int shown = pageBefore + 1;
    for (int turns = 0; turns < 6 && shown != pageBefore; ++turns) {
        const int edge = shown > pageBefore ? 8 : program.screenWidth() - 8;
        ASSERT_TRUE(program.moveInSteps({edge, thirdRowUpper}, 30));
        ProgramUnderXvfb::waitUntil([&] {
            const QImage now = program.screenshot();
            return !now.isNull() && litPageDot(program, now) != shown;
        });
        ASSERT_TRUE(program.moveTo(away));
        shown = litPageDot(program, program.settledScreenshot());
    }
    const bool pageBeforeCame = shown == pageBefore;
    ASSERT_TRUE(program.moveInSteps({program.tileIconCentre(17).x(), thirdRowUpper}, 20));
    // Closed up behind the tile that left it, with its tiles drawn.
    const std::vector<int> closedUp{0, 2, 3, 4, 5, 6};
    const QImage during = program.settledScreenshot(
        [&](const QImage& image) { return shownOrder(program, lastPage, image, 6) == closedUp; });
    ProgramUnderXvfb::save(during.isNull() ? program.screenshot() : during, "end-to-end-carry-back-during");
    ASSERT_TRUE(pageBeforeCame && !during.isNull()) << "the page before shows its tiles while the tile comes back";
    ASSERT_TRUE(program.mouseUp());
    PageText expected = initial[last];
    expected.erase(expected.begin() + 1);
    expected.push_back(dragged);
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] {
        const auto layout = program.savedLayout();
        return layout.size() == initial.size() && layout.back() == expected;
    })) << "saved after the page's last tile, the empty page gone";
    program.moveTo({program.screenWidth() / 2, program.screenHeight() - 8});
    const QImage back = program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    ProgramUnderXvfb::save(back, "end-to-end-carry-back");
    // (A tile moved to the other end of a row may differ by more than smoothing: only these are compared.)
    const std::vector<int> drawn = shownOrder(program, lastPage, back, count);
    EXPECT_EQ(drawn.back(), 1) << "drawn after the last tile";
    EXPECT_EQ(drawn.front(), 0) << "the others not shifted on";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 1), 1) << "drawn once";
    ASSERT_TRUE(program.click(program.tileIconCentre(count - 1)));
    EXPECT_TRUE(program.waitForLaunches(bundle, 2)) << "and it opens from there";
}
