// The program under Xvfb, clicked and typed at with xdotool as a user does:
// after a click on a page dot or a folder the keys still search, and a click
// beside an open rename field saves the name and leaves the panel up.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>

#include "App/TilioPanelMotion.hpp"
#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Builds the geometry for a layer as wide as the screen and taller than it by
// TilioPanelMotion::panelTopOverhang, so the page dots and panel height read from it land where
// the program draws them.
ForegroundLayerGeometry layerOf(const ProgramUnderXvfb& program) {
    return ForegroundLayerGeometry{
        Size{double(program.screenWidth()), program.screenHeight() + TilioPanelMotion::panelTopOverhang}};
}

// Each step runs only if the one before succeeded: start, panel shown and focused, at least 35
// saved entries on the first page within 20 s, then a settled screenshot showing tiles.
bool startWithTiles(ProgramUnderXvfb& program) {
    return program.start() && program.waitForPanelShown() && program.waitForPanelFocused() &&
           ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage().size() >= 35; }, 20) &&
           !program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull();
}

}  // namespace

TEST(PanelClicksEndToEnd, AfterAClickOnAPageDotTypingAndReturnLaunch) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program;
    ASSERT_TRUE(startWithTiles(program));
    const ForegroundLayerGeometry layer = layerOf(program);
    // A click at the height of the page dots, 8 pixels right of the panel's middle.
    ASSERT_TRUE(program.click(ProgramUnderXvfb::onScreen({layer.panel.width / 2 + 8, layer.pageDotsCenterY()})));
    // Waits for the screen to settle, so the click is handled before any key is typed.
    ASSERT_FALSE(program.settledScreenshot().isNull());
    ASSERT_TRUE(program.type("quill"));
    ASSERT_TRUE(program.key("Return"));
    // Typing must still reach the search after the click: "quill" and Return must record one
    // launch of Quill.app.
    EXPECT_TRUE(program.waitForLaunches("Quill.app", 1)) << "the keys typed after the click were lost";
    EXPECT_TRUE(program.waitForPanelHidden());
}

TEST(PanelClicksEndToEnd, TypingWithAFolderOpenedByAClickClosesItAndSearches) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program;
    ASSERT_TRUE(startWithTiles(program));
    // A tile dropped onto the first one makes a folder there.
    const std::string before = program.pagesJson();
    const QPoint from = program.tileIconCentre(1), to = program.tileIconCentre(0);
    // A short diagonal step off the tile, a 30-step move onto the first tile, then a one-pixel
    // nudge before release drops tile 1 onto tile 0.
    ASSERT_TRUE(program.mouseDown(from) && program.moveInSteps(from + QPoint(12, 12), 6) &&
                program.moveInSteps(to, 30) && program.moveInSteps(to + QPoint(1, 0), 8, 40) && program.mouseUp());
    // The drop is known to have been handled once the saved pages change.
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.pagesJson() != before; }));
    // A folder's entry in the saved first page holds a '['.
    ASSERT_NE(program.savedFirstPage()[0].find('['), std::string::npos) << "a folder in the first slot";
    const QImage grid = program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(grid.isNull());

    ASSERT_TRUE(program.click(program.tileIconCentre(0)));
    // The grid's count of colourful pixels is the baseline: with 40000, the folder counts as open
    // once fewer than 10000 remain.
    const int gridColour = ProgramUnderXvfb::colourfulPixels(grid);
    ASSERT_FALSE(program.settledScreenshot([&](const QImage& screen) {
                            return ProgramUnderXvfb::colourfulPixels(screen) * 4 < gridColour;
                        }).isNull())
        << "the folder opened";
    ASSERT_TRUE(program.type("quill"));
    // Results show when some colour remains but less than an eighth of the grid's: with 40000,
    // between 1 and 4999.
    const QImage results = program.settledScreenshot([&](const QImage& screen) {
        const int colour = ProgramUnderXvfb::colourfulPixels(screen);
        return colour > 0 && colour * 8 < gridColour;
    });
    ASSERT_FALSE(results.isNull()) << "the folder closed and one result shows";
    ProgramUnderXvfb::save(results, "end-to-end-folder-typed-search");
    ASSERT_TRUE(program.key("Return"));
    EXPECT_TRUE(program.waitForLaunches("Quill.app", 1)) << "Return opens the result";
}

TEST(PanelClicksEndToEnd, ARenameEndedByAClickOnEmptySpaceIsSavedAndThePanelStays) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program;
    ASSERT_TRUE(startWithTiles(program));
    const std::string before = program.pagesJson();
    // The tile's menu: Open, Show in Finder, Rename, ...
    ASSERT_TRUE(program.click(program.tileIconCentre(2), 3));
    ASSERT_FALSE(program.settledScreenshot().isNull());
    // Three Downs reach Rename, the third entry.
    ASSERT_TRUE(program.key("Down") && program.key("Down") && program.key("Down") && program.key("Return"));
    ASSERT_FALSE(program.settledScreenshot().isNull());
    ASSERT_TRUE(program.type("Renamed Tile"));
    const QImage renaming = program.settledScreenshot();
    ProgramUnderXvfb::save(renaming, "end-to-end-grid-rename");
    const ForegroundLayerGeometry layer = layerOf(program);
    // A click 12 pixels from the left edge, halfway down the panel, lands on empty space.
    ASSERT_TRUE(program.click(ProgramUnderXvfb::onScreen({12, layer.panel.height / 2})));
    // The name counts as saved only when the pages changed and hold the typed name.
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil(
        [&] { return program.pagesJson() != before && program.pagesJson().find("Renamed Tile") != std::string::npos; }))
        << "the typed name was saved";
    // The panel must still be up after 1.5 s.
    EXPECT_FALSE(program.waitForPanelHidden(1.5)) << "the click that ended the rename also closed the panel";
    // Ending the rename must not have opened any tile.
    EXPECT_TRUE(program.launches().empty());
}
