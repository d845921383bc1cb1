// The program under Xvfb with a folder made by dropping tiles: a click opens
// the folder, and a member dragged out of it with the real pointer is carried
// on by the grid and saved where it was dropped; a member renamed in the folder keeps
// the typed name when a click beside the field ends the rename.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "App/TilioPanelMotion.hpp"
#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Stores/LayoutText.hpp"
#include "Views/ContentView/Core/FolderPanelGeometry.hpp"
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct FolderProgram {
    ProgramUnderXvfb program;
    Size panel{double(program.screenWidth()), program.screenHeight() + TilioPanelMotion::panelTopOverhang};
    ForegroundLayerGeometry layer{panel};
    PagedGridGeometry grid{layer.columns,           layer.rows,       layer.panel.width, layer.panel.height,
                           layer.horizontalMargin(), layer.gridTopY(), layer.gridBottomY()};

    // A press at `from`, a few small moves past the drag threshold, on to `to` in steps,
    // a rest there and the release.
    bool drag(QPoint from, const std::vector<QPoint>& through) {
        if (!program.mouseDown(from) || !program.moveInSteps(from + QPoint(4, 4), 4) ||
            !program.moveInSteps(from + QPoint(12, 12), 4))
            return false;
        for (const QPoint& point : through)
            if (!program.moveInSteps(point, 30)) return false;
        return program.moveInSteps(through.back() + QPoint(1, 0), 8, 40) && program.mouseUp();
    }
    bool savedChanges(const std::function<bool()>& action) {
        const std::string before = program.pagesJson();
        return action() && ProgramUnderXvfb::waitUntil([&] { return program.pagesJson() != before; });
    }
    // The icon centre of the open folder's member at display position `index`.
    QPoint memberIcon(int memberCount, int index) const {
        const double lineHeight = 16;
        const FolderPanelGeometry g{panel, FolderPanelGeometry::tileMetrics(panel, lineHeight), memberCount};
        const Point slot = g.slotCenter(index, g.gridLayoutHeight());
        const Point origin = g.origin();
        return ProgramUnderXvfb::onScreen(FolderPanelGeometry::iconCenter({origin.x + slot.x, origin.y + slot.y}, g.metrics, lineHeight));
    }
    // Started, with the first page's second tile dropped onto its first: a folder of two there.
    // The grid as it then shows; null when any step failed.
    QImage startWithAFolderOfTwo() {
        if (!program.start() || !program.waitForPanelShown() ||
            !ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage().size() >= 35; }, 20) ||
            program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull() ||
            !savedChanges([&] { return drag(program.tileIconCentre(1), {program.tileIconCentre(0)}); }))
            return {};
        program.moveTo({program.screenWidth() / 2, program.screenHeight() - 8});
        return program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    }
    Point folderPanelBottomCentre(int memberCount) const {
        const FolderPanelGeometry g{panel, FolderPanelGeometry::tileMetrics(panel, 16), memberCount};
        return {panel.width / 2, g.origin().y + g.height()};
    }
};

}  // namespace

TEST(FolderEndToEnd, AMemberDraggedOutOfAnOpenedFolderIsSavedWhereItWasDropped) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    FolderProgram f;
    ProgramUnderXvfb& program = f.program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.savedFirstPage().size() >= 35; }, 20))
        << "the first scan saved a full first page";
    ASSERT_FALSE(program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull());
    const PageText initial = program.savedFirstPage();

    // Two drops onto the first tile make a folder of three there.
    for (int drop = 0; drop < 2; ++drop) {
        ASSERT_TRUE(f.savedChanges([&] { return f.drag(program.tileIconCentre(1), {program.tileIconCentre(0)}); }))
            << "drop " << drop;
        program.moveTo({program.screenWidth() / 2, program.screenHeight() - 8});
        ASSERT_FALSE(program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull());
    }
    PageText page = program.savedFirstPage();
    ASSERT_EQ(page.size(), initial.size() - 2);
    const std::string& folder = page[0];
    const auto open = folder.find('[');
    ASSERT_NE(open, std::string::npos) << "a folder in the first slot: " << folder;
    const std::string folderName = folder.substr(0, open);
    std::vector<std::string> members;
    for (std::size_t at = open + 1, end; at < folder.size(); at = end + 1) {
        end = folder.find_first_of(",]", at);
        members.push_back(folder.substr(at, end - at));
    }
    ASSERT_EQ(members.size(), 3u) << folder;
    const QImage grid = program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(grid.isNull());

    // A click on the folder opens it: its three members on a panel, the grid faded away.
    ASSERT_TRUE(program.click(program.tileIconCentre(0)));
    const int gridColour = ProgramUnderXvfb::colourfulPixels(grid);
    const QImage opened = program.settledScreenshot(
        [&](const QImage& screen) { return ProgramUnderXvfb::colourfulPixels(screen) * 4 < gridColour; });
    ASSERT_FALSE(opened.isNull()) << "the open folder shows three icons, not the page's 33";
    ProgramUnderXvfb::save(opened, "end-to-end-folder-open");

    // The middle member leaves through the panel's bottom edge, then goes up to the gap
    // between the third and the fourth tile of the third row, just above that row's centre
    // line: the grid takes the drag over and puts it in slot 17.
    const std::string& member = members[1];
    const QPoint from = f.memberIcon(3, 1);
    const QPoint below(from.x(), ProgramUnderXvfb::onScreen({0, f.folderPanelBottomCentre(3).y + 60}).y());
    const Point gap{(f.grid.tileX(16) + f.grid.tileX(17)) / 2, f.grid.tileY(14) - 8};
    ASSERT_TRUE(f.savedChanges([&] { return f.drag(from, {below, ProgramUnderXvfb::onScreen(gap)}); }));
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] {
        const PageText saved = program.savedFirstPage();
        return saved.size() > 17 && saved[17] == member;
    })) << "saved: " << ::testing::PrintToString(program.savedFirstPage());
    page = program.savedFirstPage();
    EXPECT_EQ(page[0], folderName + "[" + members[0] + "," + members[2] + "]") << "the folder lost it";
    EXPECT_EQ(std::count(page.begin(), page.end(), member), 1);
    program.moveTo({program.screenWidth() / 2, program.screenHeight() - 8});
    const QImage after = program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(after.isNull()) << "the folder closed and the grid shows again";
    ProgramUnderXvfb::save(after, "end-to-end-folder-member-dropped");
}

// Once the settings window was opened, it stays mapped under the panel: a member's menu,
// opened over it, still shows its light rows.
TEST(FolderEndToEnd, AMemberMenuIsDrawnAfterTheSettingsWindowWasOpened) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    FolderProgram f;
    ProgramUnderXvfb& program = f.program;
    const QImage grid = f.startWithAFolderOfTwo();
    ASSERT_FALSE(grid.isNull());

    // The gear's first entry opens the settings window and puts the panel away; F4 brings it back.
    ASSERT_TRUE(program.openGearMenu());
    ASSERT_TRUE(program.key("Down") && program.key("Return"));
    ASSERT_TRUE(program.waitForPanelHidden()) << "the settings window came up";
    ASSERT_TRUE(program.key("F4"));
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_FALSE(program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull());

    ASSERT_TRUE(program.click(program.tileIconCentre(0)));
    const int gridColour = ProgramUnderXvfb::colourfulPixels(grid);
    const QImage opened = program.settledScreenshot(
        [&](const QImage& screen) { return ProgramUnderXvfb::colourfulPixels(screen) * 4 < gridColour; });
    ASSERT_FALSE(opened.isNull()) << "the folder opened";

    const auto lightPixels = [](const QImage& screen) {
        int light = 0;
        for (int y = 0; y < screen.height(); y += 2)
            for (int x = 0; x < screen.width(); x += 2) light += QColor(screen.pixel(x, y)).lightness() > 200;
        return light;
    };
    const int lightBefore = lightPixels(opened);
    ASSERT_TRUE(program.click(f.memberIcon(2, 1), 3));
    const QImage menu = program.settledScreenshot([&](const QImage& screen) { return lightPixels(screen) > lightBefore + 500; });
    ProgramUnderXvfb::save(menu.isNull() ? program.screenshot() : menu, "end-to-end-folder-member-menu-after-settings");
    ASSERT_FALSE(menu.isNull()) << "the member's menu shows light rows, not a black box";
    ASSERT_TRUE(program.key("Escape"));
    ASSERT_FALSE(program.settledScreenshot([&](const QImage& screen) { return lightPixels(screen) < lightBefore + 100; }).isNull())
        << "Escape closed the menu";
}

// A member renamed from its menu keeps the typed name when a click beside the field ends the
// rename: on the folder's panel the folder stays open and shows the new name, outside it the
// folder closes.
TEST(FolderEndToEnd, AMemberRenameEndedByAClickBesideItIsSaved) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    struct Case {
        const char* what;
        double belowPanelBottom;  // where the click lands, from the panel's bottom edge
        bool folderStaysOpen;
    } const cases[] = {
        {"on the panel's empty space", -24, true},
        {"outside the panel", 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FolderProgram f;
        ProgramUnderXvfb& program = f.program;
        const QImage grid = f.startWithAFolderOfTwo();
        ASSERT_FALSE(grid.isNull());
        ASSERT_TRUE(program.click(program.tileIconCentre(0)));
        const int gridColour = ProgramUnderXvfb::colourfulPixels(grid);
        const auto showsFolder = [&](const QImage& screen) {
            return ProgramUnderXvfb::colourfulPixels(screen) * 4 < gridColour;
        };
        ASSERT_FALSE(program.settledScreenshot(showsFolder).isNull()) << "the folder opened";

        // The member's menu: Open, Show in Finder, Rename, ...
        ASSERT_TRUE(program.click(f.memberIcon(2, 1), 3));
        ASSERT_FALSE(program.settledScreenshot().isNull());
        ASSERT_TRUE(program.key("Down") && program.key("Down") && program.key("Down") && program.key("Return"));
        ASSERT_FALSE(program.settledScreenshot().isNull());
        const std::string before = program.pagesJson();
        ASSERT_TRUE(program.type("Renamed Member"));
        ASSERT_FALSE(program.settledScreenshot().isNull());
        ASSERT_TRUE(program.click(ProgramUnderXvfb::onScreen({f.panel.width / 2, f.folderPanelBottomCentre(2).y + c.belowPanelBottom})));
        EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] {
            return program.pagesJson() != before && program.pagesJson().find("Renamed Member") != std::string::npos;
        })) << "the typed name was saved";
        const QImage after = program.settledScreenshot(
            [&](const QImage& screen) { return showsFolder(screen) == c.folderStaysOpen; });
        EXPECT_FALSE(after.isNull()) << (c.folderStaysOpen ? "the folder closed" : "the folder stayed open");
        if (c.folderStaysOpen) ProgramUnderXvfb::save(after, "end-to-end-folder-rename-committed-by-a-click");
        EXPECT_FALSE(program.waitForPanelHidden(1)) << "the click closed the panel";
        EXPECT_TRUE(program.launches().empty());
    }
}
