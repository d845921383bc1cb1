/*
 * Renders the paged grid through GridFixture at a given backing scale, saves screenshots, and
 * checks a few pixels in them. The cases are full pages at 1x and 2x, folder tiles with varying
 * member counts, the pressed, selected and drop-target looks, a page slide midway, and overriding
 * the tile icon source. Checks compare brightness against the wallpaper or an earlier picture
 * rather than exact colours, except where the icon source paints a known solid colour.
 */
#include <gtest/gtest.h>

#include "Platform/Qt/QtImage.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/DropTargetGlassHostingView.hpp"
#include "GridFixture.hpp"
#include "Views/TilioForegroundLayer.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {
// Sums red, green and blue (0 to 765) at a point given in points, scaled into pixels.
int brightness(const QImage& image, Point p, double scale) {
    const QColor c = image.pixelColor(int(p.x * scale), int(p.y * scale));
    return c.red() + c.green() + c.blue();
}
}  // namespace

// Two full pages are configured and page 0 is drawn. Slot 0's and slot 34's icon centres must
// differ in brightness from nearby wallpaper corners, showing that icons exist at both ends of the
// page.
TEST(GridScreenshots, AFullPageAtOneAndTwoPixelsAPoint) {
    for (double scale : {1.0, 2.0}) {
        GridFixture f(scale);
        f.configure(samplePages(2));
        const QImage image = f.picture(scale);
        writeScreenshot(image, scale == 1 ? "grid-page-1x" : "grid-page-2x");
        EXPECT_EQ(image.width(), int(1512 * scale));
        EXPECT_NE(brightness(image, f.iconCentre(0), scale), brightness(image, {5, 500}, scale))
            << "the first icon is drawn over the wallpaper";
        EXPECT_NE(brightness(image, f.iconCentre(34), scale), brightness(image, {1507, 977}, scale));
    }
}

// Four folders with 0, 3, 9 and 12 members are each inserted a third of the way into an 11-item
// page, giving 15 tiles. Folders are hosting views while applications are plain layers, so exactly
// 4 records hold a hosting view.
TEST(GridScreenshots, FolderTilesWithNoThreeNineAndTwelveMembers) {
    GridFixture f;
    auto page = samplePages(1, 11)[0];
    std::unordered_map<Uuid, std::vector<LaunchItem>> children;
    const auto members = samplePages(1, 12)[0];
    for (int count : {0, 3, 9, 12}) {
        LaunchItem folder;
        folder.id = Uuid::random();
        folder.kind = LaunchItemKind::folder;
        folder.displayName = std::to_string(count) + " Apps";
        children[folder.id] = std::vector<LaunchItem>(members.begin(), members.begin() + count);
        page.insert(page.begin() + page.size() / 3, folder);
    }
    f.configure({page}, 0, std::nullopt, std::nullopt, children);
    int hosted = 0;
    for (const auto& record : f.grid->tileRecords())
        hosted += std::holds_alternative<std::shared_ptr<AppTileHostingView>>(record.visual);
    EXPECT_EQ(hosted, 4) << "folders are live hosted tiles";
    writeScreenshot(f.picture(2), "grid-folders");
}

TEST(GridScreenshots, PressedSelectedAndDropTargetLooks) {
    GridFixture f;
    const auto pages = samplePages(1);
    f.configure(pages);
    const QImage before = f.picture(2);
    f.grid->mouseDown(f.iconCentre(8));
    f.grid->updateSelection(pages[0][10].id);
    // The folder-creation mark over slot 12 and the application tile it previews a folder on.
    const auto& record = f.grid->tileRecords()[12];
    AppDropTargetHostingView mark(record.item, record.frame.size, record.metrics);
    mark.layer()->setFrame(record.frame);
    f.grid->glassOverlayContainerLayer().addSublayer(mark.layer());
    mark.updateProgress(1);
    AppTile target;
    target.item = record.item;
    target.metrics = record.metrics;
    target.isDropTarget = true;
    target.renderScale = 2;
    auto targetLayer = std::get<std::shared_ptr<Layer>>(record.visual);
    targetLayer->setContents(target.render(record.frame.size, 2));
    // One second of virtual time lets the mark's progress and the press and selection looks settle
    // before the picture is taken.
    f.scheduler.advance(1);
    const QImage looks = f.picture(2);
    writeScreenshot(looks, "grid-pressed-selected-drop-target");
    EXPECT_LT(brightness(looks, f.iconCentre(8), 2), brightness(before, f.iconCentre(8), 2)) << "pressed is darker";
    const Point besideSelected{f.grid->tileX(10) - 50, f.grid->tileY(10) - 10};
    EXPECT_GT(brightness(looks, besideSelected, 2), brightness(before, besideSelected, 2))
        << "the glass plate lightens the selected tile's surroundings";
    // Releases the press begun above, after the pictures are taken.
    f.grid->mouseUp(f.iconCentre(8));
}

TEST(GridScreenshots, APageSlideHalfWay) {
    GridFixture f;
    f.configure(samplePages(2));
    f.scheduler.advance(0.2);
    // Finishing a drag of -100 points sends the container toward page 1, which lies at x = -1512.
    f.grid->finishPageDrag(-100);
    f.scheduler.advance(0.17);
    const double x = f.containerX();
    // 0.17 s after release, the container must be more than a third of the way across but not yet
    // arrived.
    EXPECT_LT(x, -500);
    EXPECT_GT(x, -1512);
    writeScreenshot(f.picture(2), "grid-slide-halfway");
}

TEST(GridScreenshots, TilesDrawTheIconsTheirSourceGives) {
    GridFixture f;
    f.configure(samplePages(1));
    const auto& record = f.grid->tileRecords()[0];
    AppTile tile;
    tile.item = record.item;
    tile.metrics = record.metrics;
    tile.renderScale = 2;
    // The icon's centre is found by stacking the icon, a 5-point gap and the label, centring that
    // stack in the frame, and taking half an icon down from the stack's top.
    const double i = record.metrics.iconSize;
    const Point iconCentre{record.frame.size.width / 2,
                           record.frame.size.height / 2 - (i + 5 + tile.labelHeight()) / 2 + i / 2};
    auto colourAtIconCentre = [&] {
        return QtImage::wrap(tile.render(record.frame.size, 2)).pixelColor(int(iconCentre.x * 2), int(iconCentre.y * 2));
    };
    const QColor standard = colourAtIconCentre();
    // The source returns a solid green square of points × scale pixels, rounded, so the rendered
    // pixel at the icon's centre must be pure green.
    TilioForegroundLayer::setIconSource([](const LaunchItem&, double points, double scale) {
        const int side = int(std::lround(points * scale));
        return Image::filled(side, side, 0xff00ff00);
    });
    EXPECT_EQ(colourAtIconCentre(), QColor(0, 255, 0));
    // An empty source restores the default path, and the same pixel returns to its original
    // colour.
    TilioForegroundLayer::setIconSource({});
    EXPECT_EQ(colourAtIconCentre(), standard) << "without a source, the shared icon cache draws";
    EXPECT_NE(standard, QColor(0, 255, 0));
}
