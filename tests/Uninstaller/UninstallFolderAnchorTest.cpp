// The popover and the poof of an open folder's member point at the member's
// tile in the folder overlay, not at the root grid.
#include <gtest/gtest.h>

#include "App/PanelWindowFixture.hpp"
#include "App/TilioPanelCallbacks.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/Uninstaller/Core/UninstallPoofPlacement.hpp"
#include "Uninstaller/UninstallDoubles.hpp"
#include "Views/Uninstaller/UninstallForegroundLayerFlow.hpp"

using namespace tilio;
using namespace tilio::testing;

TEST(UninstallFolderAnchor, AMemberOfTheOpenFolderIsPointedAtInTheOverlay) {
    PanelWindowFixture f;
    // The last four applications of the first page go into a folder in its place.
    auto& page = f.storage->pages.at(0);
    LaunchItem folder = page.items.back();
    folder.id = Uuid::random();
    folder.kind = LaunchItemKind::folder;
    folder.displayName = "Tools";
    folder.bundleIdentifier.reset();
    std::vector<LaunchItem> members;
    for (std::size_t i = page.items.size() - 4; i < page.items.size(); ++i) {
        page.items[i].parentID = folder.id;
        page.items[i].sortIndex = std::int64_t(members.size());
        members.push_back(page.items[i]);
    }
    folder.sortIndex = std::int64_t(page.items.size() - 4);
    page.items.push_back(folder);

    f.controller->show();
    f.scheduler.advance(1);
    f.scheduler.runUntilIdle();
    auto* layer = f.foreground();
    ASSERT_NE(layer, nullptr);
    UninstallForegroundLayerFlow::Services services{std::make_shared<HeldUninstallEngine>(),
                                                    std::make_shared<VersionHelper>("1.1"), {}};
    UninstallPanelFlow* flow = UninstallForegroundLayerFlow::attach(*layer, *f.store, TilioPanelCallbacks{}, services);
    ASSERT_NE(flow, nullptr);

    const Point closed = flow->anchor(members[2]);
    EXPECT_DOUBLE_EQ(closed.x, layer->width() / 2.0) << "a member of a closed folder has no tile of its own";

    f.store->setOpenFolderID(folder.id);
    f.scheduler.advance(2);
    f.scheduler.runUntilIdle();
    const auto tile = layer->folderOverlay().tileCenter(members[2].id);
    ASSERT_TRUE(tile) << "the overlay shows the member";
    const QPointF expected = layer->folderOverlay().mapTo(layer, *tile);
    const Point at = flow->anchor(members[2]);
    EXPECT_NEAR(at.x, expected.x(), 0.5);
    EXPECT_LT(at.y, expected.y()) << "the icon's centre, above the label";
    EXPECT_GT(at.y, expected.y() - 30);
    EXPECT_NE(flow->anchor(members[3]).x, at.x) << "each member has its own place";
}
