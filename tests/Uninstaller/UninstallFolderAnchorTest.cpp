// The popover and the poof of an open folder's member point at the member's
// tile in the folder overlay, not at the root grid.
#include <gtest/gtest.h>

#include <QImage>

#include "App/PanelWindowFixture.hpp"
#include "Views/ContentView/Core/TilioPanelCallbacks.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/TilioForegroundLayer.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "Views/Uninstaller/Core/UninstallPoofPlacement.hpp"
#include "Uninstaller/UninstallDoubles.hpp"
#include "Views/Uninstaller/UninstallForegroundLayerFlow.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// The panel with the last four applications of the first page in a folder in their place.
struct FolderPanel {
    // The last item of the first page is copied as the folder's base, so the folder keeps that
    // item's other fields. It then gets a fresh id, the folder kind and no bundle identifier.
    FolderPanel() {
        auto& page = f.storage->pages.at(0);
        folder = page.items.back();
        folder.id = Uuid::random();
        folder.kind = LaunchItemKind::folder;
        folder.displayName = "Tools";
        folder.bundleIdentifier.reset();
        // With, for example, ten items, indices 6 to 9 become members with sortIndex 0 to 3 inside
        // the folder. The folder copy is not on the page yet, so the loop covers only the original
        // items, including the one the folder was copied from.
        for (std::size_t i = page.items.size() - 4; i < page.items.size(); ++i) {
            page.items[i].parentID = folder.id;
            page.items[i].sortIndex = std::int64_t(members.size());
            members.push_back(page.items[i]);
        }
        // The folder takes the sort position of its first member (6 in that example), so it stands
        // where the members stood.
        folder.sortIndex = std::int64_t(page.items.size() - 4);
        page.items.push_back(folder);

        f.controller->show();
        // Advancing virtual time and draining the scheduler lets the shown panel settle before the
        // foreground layer is fetched.
        f.scheduler.advance(1);
        f.scheduler.runUntilIdle();
        layer = f.foreground();
        // Without a layer, flow stays null; both tests assert on it before using it.
        if (!layer) return;
        // The held engine lets a test finish uninstalls by hand. The helper answers with a version
        // rather than a connection error.
        UninstallForegroundLayerFlow::Services services{engine, std::make_shared<VersionHelper>("1.1")};
        flow = UninstallForegroundLayerFlow::attach(*layer, *f.store, TilioPanelCallbacks{}, services);
    }
    void openFolder() {
        // The open folder is set through the store. Advancing and draining the scheduler lets the
        // change reach the overlay before a test queries its tiles.
        f.store->setOpenFolderID(folder.id);
        f.scheduler.advance(2);
        f.scheduler.runUntilIdle();
    }

    PanelWindowFixture f;
    LaunchItem folder;
    std::vector<LaunchItem> members;
    std::shared_ptr<HeldUninstallEngine> engine = std::make_shared<HeldUninstallEngine>();
    TilioForegroundLayer* layer = nullptr;
    UninstallPanelFlow* flow = nullptr;
};

// The sum of the differences of two pictures' pixels inside `area`.
long difference(const QImage& a, const QImage& b, const QRect& area) {
    // For each pixel, this adds the absolute red, green and blue differences; alpha is ignored. A
    // black pixel that turns white adds 765. Both images must contain area.
    long sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

}  // namespace

TEST(UninstallFolderAnchor, AMemberOfTheOpenFolderIsPointedAtInTheOverlay) {
    FolderPanel p;
    ASSERT_NE(p.layer, nullptr);
    ASSERT_NE(p.flow, nullptr);
    auto* layer = p.layer;
    auto* flow = p.flow;
    const auto& members = p.members;

    // While the folder is closed the member has no tile, so the anchor falls back to the
    // horizontal centre of the layer.
    const Point closed = flow->anchor(members[2]);
    EXPECT_DOUBLE_EQ(closed.x, layer->width() / 2.0) << "a member of a closed folder has no tile of its own";

    p.openFolder();
    const auto tile = layer->folderOverlay().tileCenter(members[2].id);
    ASSERT_TRUE(tile) << "the overlay shows the member";
    // tileCenter is in overlay coordinates. Mapping it to the layer puts it in the same frame as
    // the anchor.
    const QPointF expected = layer->folderOverlay().mapTo(layer, *tile);
    const Point at = flow->anchor(members[2]);
    EXPECT_NEAR(at.x, expected.x(), 0.5);
    // The anchor must lie between 0 and 30 above the tile centre, since the tile's centre counts
    // the label below the icon.
    EXPECT_LT(at.y, expected.y()) << "the icon's centre, above the label";
    EXPECT_GT(at.y, expected.y() - 30);
    EXPECT_NE(flow->anchor(members[3]).x, at.x) << "each member has its own place";
}

// "Inside a folder the uninstalled tile stayed drawn under the poof."
TEST(UninstallFolderAnchor, AFolderMembersTileIsHiddenWhileItsPoofPlays) {
    FolderPanel p;
    ASSERT_NE(p.flow, nullptr);
    p.openFolder();
    FolderOverlayView& overlay = p.layer->folderOverlay();
    // Forcing full progress draws the overlay as fully open in both grabs, so the before and
    // during pictures differ only by what the poof changed.
    overlay.setProgressOverride(1.0);  // drawn fully open
    const auto centre = [&](const LaunchItem& item) { return overlay.tileCenter(item.id)->toPoint(); };
    ASSERT_TRUE(overlay.tileCenter(p.members[2].id) && overlay.tileCenter(p.members[3].id));
    // The tile's icon and label around its centre.
    const int side = 80;
    const auto around = [&](QPoint c) { return QRect(c.x() - side / 2, c.y() - side / 2, side, side); };
    const QRect gone = around(centre(p.members[2])), kept = around(centre(p.members[3]));
    const QImage before = overlay.grab().toImage();
    writeScreenshot(before, "uninstall-folder-member-before-overlay");

    const LaunchItem member = p.members[2];
    // A plan for member 2 with an application of 4000 bytes and no data targets.
    ApplicationUninstallPlan plan{*member.bundleIdentifier, member.sourcePath, 4000, {}};
    p.flow->controller().performInlineUninstall(member, plan);
    ASSERT_EQ(p.engine->uninstalls.size(), 1u);
    // The test answers the held uninstall with a result carrying a trash path and no data targets.
    // That success is what marks the member as poofing.
    p.engine->uninstalls[0](ApplicationUninstallResult{plan.bundleIdentifier, plan.appURL, 4000, "/trash/x.app", {}, {}});
    ASSERT_EQ(p.flow->poofingItemID(), member.id);
    // A short step of virtual time lets the poof begin before the overlay is grabbed.
    p.f.scheduler.advance(0.05);
    p.f.scheduler.runUntilIdle();
    ASSERT_NE(p.flow->poof(), nullptr) << "the poof plays";
    const QImage during = overlay.grab().toImage();
    writeScreenshot(during, "uninstall-folder-member-poof-overlay");

    // The threshold is 100 × 80 × 80 / 4 = 160000, an average colour difference of 100 over a
    // quarter of the square's pixels.
    EXPECT_GT(difference(before, during, gone), 100L * side * side / 4) << "the member's tile is no longer drawn";
    // Exactly zero: the neighbour's square must be pixel-identical before and during the poof.
    EXPECT_EQ(difference(before, during, kept), 0) << "its neighbour stays as it was";
    p.f.scheduler.advance(0.15);
    writeScreenshot(p.layer->grab().toImage(), "uninstall-folder-member-poof");
}
