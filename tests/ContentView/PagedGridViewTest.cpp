/*
 * Tests AppKitPagedGridNSView through GridFixture, and the AppKitPagedGridView bridge that feeds
 * it. Time moves only when the test advances the manual scheduler, so the 180 ms neighbour
 * rendering, the 340 ms page slide and the 220 ms wheel spacing are checked on either side of
 * their limits. Pages are laid side by side 1512 points apart, so the container's x is minus the
 * page index times 1512. The tests drive mouse presses, drags and wheel events, then read tile
 * records, layer presentations, the image cache and the fixture's recorded opens, taps and page
 * changes. Configuration requests carry ids, and repeating the same request is expected to do
 * nothing.
 */
#include <gtest/gtest.h>

#include "Platform/Qt/LayerAnimationDriver.hpp"
#include "Views/ContentView/AppKitPagedGridView.hpp"
#include "GridFixture.hpp"

using namespace tilio;
using namespace tilio::testing;

TEST(PagedGridView, TheCurrentPageRendersAtOnceItsNeighboursAfter180Milliseconds) {
    GridFixture f;
    f.configure(samplePages(5), 2);
    // Only the shown page is drawn at first: one page of tiles, 35 records.
    EXPECT_EQ(f.grid->renderedPageIndexes(), (std::set<int>{2}));
    EXPECT_EQ(f.grid->tileRecords().size(), 35u);
    EXPECT_EQ(f.containerX(), -2 * 1512);
    // At 179 ms the neighbours are still waiting; by 181 ms pages 1 and 3 are drawn.
    f.scheduler.advance(0.179);
    EXPECT_EQ(f.grid->renderedPageIndexes(), (std::set<int>{2}));
    f.scheduler.advance(0.002);
    EXPECT_EQ(f.grid->renderedPageIndexes(), (std::set<int>{1, 2, 3}));
    // A wheel delta of -120 turns forward one page.
    f.grid->handleMouseWheelScroll(0, -120);  // to page 3
    EXPECT_EQ(f.grid->currentPage(), 3);
    f.scheduler.advance(0.2);
    // Pages already drawn stay; page 4 is added as the new neighbour, and page 0 is not near page
    // 3.
    EXPECT_EQ(f.grid->renderedPageIndexes(), (std::set<int>{1, 2, 3, 4})) << "page 0 waits until it is near";

    GridFixture single;
    single.configure(samplePages(1));
    EXPECT_FALSE(single.grid->hasPendingNearbyPageRendering()) << "one page: nothing to render later";
    GridFixture detached;
    detached.grid->viewDidMoveToWindow(false);
    detached.configure(samplePages(3));
    EXPECT_FALSE(detached.grid->hasPendingNearbyPageRendering()) << "no window: nothing either";
}

TEST(PagedGridView, APageSlideTakes340MillisecondsEasingOut) {
    GridFixture f;
    f.configure(samplePages(3));
    f.scheduler.advance(0.2);
    // 65 points left is past the threshold, so the grid turns to page 1 and slides there.
    f.grid->finishPageDrag(-65);
    ASSERT_EQ(f.grid->currentPage(), 1);
    std::vector<double> xs;
    // Samples at 0, 85, 170, 255 and 340 ms; the last lands on -1512 and each sample is further
    // left.
    for (double t : {0.0, 0.085, 0.17, 0.255, 0.34}) {
        if (t > 0) f.scheduler.advance(0.085);
        xs.push_back(f.containerX());
    }
    EXPECT_EQ(xs.front(), 0);
    EXPECT_NEAR(xs.back(), -1512, 1e-6);
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_LT(xs[i], xs[i - 1]);
    EXPECT_LT(xs[2], -756) << "ease-out: more than half the way at half the time";
    EXPECT_LT(xs[1] - xs[0], xs[4] - xs[3]) << "the first quarter moves furthest";
}

TEST(PagedGridView, ClicksOpenTilesOrTapEmptySpaceAndPageDragsTurnPast64Points) {
    GridFixture f;
    const auto pages = samplePages(3);
    f.configure(pages);
    struct Case {
        const char* name;
        Point press, release;
        // Moving 5 points still counts as a click; 6 points cancels it; a press in the tile's
        // transparent corner or in empty space is a tap.
        int opened, taps;
    } cases[] = {
        {"on the icon", f.iconCentre(3), f.iconCentre(3), 1, 0},
        {"released 5 points away", f.iconCentre(3), {f.iconCentre(3).x + 5, f.iconCentre(3).y}, 1, 0},
        {"released 6 points away", f.iconCentre(3), {f.iconCentre(3).x + 6, f.iconCentre(3).y}, 0, 0},
        {"in the tile's transparent corner", {f.grid->tileX(3) - 80, f.grid->tileY(3) - 60},
         {f.grid->tileX(3) - 80, f.grid->tileY(3) - 60}, 0, 1},
        {"empty space", {20, 20}, {24, 23}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.opened.clear();
        f.emptyTaps = 0;
        f.grid->mouseDown(c.press);
        f.grid->mouseDragged(c.release);
        f.grid->mouseUp(c.release);
        EXPECT_EQ(int(f.opened.size()), c.opened);
        if (c.opened) {
            EXPECT_EQ(f.opened[0].id, pages[0][3].id);
        }
        EXPECT_EQ(f.emptyTaps, c.taps);
    }

    f.opened.clear();
    f.emptyTaps = 0;
    struct Drag {
        double dx;
        int page;
    } drags[] = {{-64, 0}, {-65, 1}, {64, 1}, {65, 0}, {200, 0}};
    for (const auto& d : drags) {
        f.grid->mouseDown({20, 900});
        f.grid->mouseDragged({20 + d.dx / 2, 900});
        f.grid->mouseDragged({20 + d.dx, 902});
        EXPECT_TRUE(f.grid->isPageDragging());
        // While dragging, the container is offset by exactly the pointer's travel.
        EXPECT_EQ(f.containerX(), -1512 * f.grid->currentPage() + d.dx) << "the pages follow the pointer";
        f.grid->mouseUp({20 + d.dx, 902});
        EXPECT_EQ(f.grid->currentPage(), d.page) << d.dx;
        // Lets the slide finish before the next drag.
        f.scheduler.advance(0.4);
    }
    EXPECT_EQ(f.pageChanges, (std::vector<int>{0, 1, 1, 0, 0})) << "every drag reports its page, changed or not";
    EXPECT_TRUE(f.opened.empty() && f.emptyTaps == 0) << "no page drag is a click";

    // Moving (4, 10) is about 10.8 points: too far for a click, too steep for a page drag.
    f.grid->mouseDown({20, 900});
    f.grid->mouseDragged({24, 910});
    f.grid->mouseUp({24, 910});
    EXPECT_FALSE(f.grid->isPageDragging());
    EXPECT_EQ(f.emptyTaps, 0) << "a steep drag 10.8 points long is neither a page drag nor a click";
}

TEST(PagedGridView, WithReorderingAPressOnATileStartsADragOnceAndNeverOpens) {
    GridFixture f;
    AppKitPagedGridNSView::Configuration c;
    c.pages = samplePages(2);
    c.geometry = GridFixture::geometry();
    c.isReorderingEnabled = true;
    f.grid->configure(c);
    f.grid->mouseDown(f.iconCentre(0));
    f.grid->mouseDragged({f.iconCentre(0).x + 1, f.iconCentre(0).y});
    // With reordering on, the pressed look is cleared by the first 1-point movement.
    EXPECT_EQ(f.grid->pressedVisualItemID(), std::nullopt) << "the press look goes with the first movement";
    f.grid->mouseDragged({f.iconCentre(0).x - 200, f.iconCentre(0).y});
    EXPECT_FALSE(f.grid->isPageDragging()) << "a drag from a tile never moves the pages";
    EXPECT_EQ(f.containerX(), 0);
    f.grid->mouseUp(f.iconCentre(0));
    EXPECT_TRUE(f.opened.empty());
}

TEST(PagedGridView, TheWheelTurnsOnePagePer220Milliseconds) {
    GridFixture f;
    f.configure(samplePages(4));
    // Two events at once turn once; a third 200 ms later is consumed without turning.
    EXPECT_TRUE(f.grid->handleMouseWheelScroll(0, -120));
    EXPECT_TRUE(f.grid->handleMouseWheelScroll(0, -120));
    f.scheduler.advance(0.2);
    EXPECT_TRUE(f.grid->handleMouseWheelScroll(0, -120));
    EXPECT_EQ(f.grid->currentPage(), 1) << "a burst turns once";
    // 230 ms after the first turn, past 220 ms, the wheel turns again.
    f.scheduler.advance(0.03);
    f.grid->handleMouseWheelScroll(0, -120);
    EXPECT_EQ(f.grid->currentPage(), 2);
    // A zero delta is not consumed.
    EXPECT_FALSE(f.grid->handleMouseWheelScroll(0, 0));

    GridFixture single;
    single.configure(samplePages(1));
    // With one page the wheel is not consumed, so it passes on.
    EXPECT_FALSE(single.grid->handleScrollWheel({}, false, 0, -120)) << "one page: the wheel is passed on";
}

TEST(PagedGridView, TheSelectionPlateFadesInGrowsSlidesAndCrossFades) {
    GridFixture f;
    const auto pages = samplePages(3);
    f.configure(pages);
    f.grid->updateSelection(pages[0][1].id);
    const auto* plate = f.grid->selectionHighlightView();
    ASSERT_NE(plate, nullptr);
    Layer& layer = *plate->layer();
    // The plate starts transparent with its glass scaled to 0.68.
    EXPECT_EQ(layer.presentation().opacity, 0);
    EXPECT_NEAR(plate->glassLayer()->presentation().transform.a, 0.68, 1e-6);
    // Past half opacity after 80 ms shows the ease-out; by 160 ms it is fully opaque.
    f.scheduler.advance(0.08);
    const double halfway = layer.presentation().opacity;
    EXPECT_GT(halfway, 0.5) << "ease-out";
    EXPECT_LT(halfway, 1);
    f.scheduler.advance(0.08);
    EXPECT_EQ(layer.presentation().opacity, 1);
    f.scheduler.advance(0.6);
    EXPECT_NEAR(plate->glassLayer()->presentation().transform.a, 1, 0.01) << "grown to full size";
    EXPECT_EQ(layer.frame(), f.grid->tileRecords()[1].frame);

    // Kept alive here so the fading plate can be checked after the grid replaces it.
    std::shared_ptr<Layer> old = plate->layer();
    f.grid->updateSelection(pages[0][2].id);
    ASSERT_NE(f.grid->selectionHighlightView(), plate);
    // Partly faded at 60 ms; by 130 ms, past its 120 ms fade, removing finished animations
    // detaches it.
    f.scheduler.advance(0.06);
    EXPECT_GT(old->presentation().opacity, 0);
    EXPECT_LT(old->presentation().opacity, 1);
    f.scheduler.advance(0.07);
    old->removeFinishedAnimations(f.scheduler.now());
    EXPECT_EQ(old->superlayer(), nullptr) << "the old plate is gone after its 0.12 s fade";

    f.grid->updateSelection(std::nullopt);
    EXPECT_EQ(f.grid->selectionHighlightView(), nullptr) << "cleared at once";
    EXPECT_TRUE(f.grid->glassOverlayContainerLayer().sublayers().empty());

    // Page 2 is not drawn while page 0 shows, so selecting there gives no plate.
    f.grid->updateSelection(pages[2][0].id);
    EXPECT_EQ(f.grid->selectionHighlightView(), nullptr) << "page 2 has not been rendered";
    f.grid->updateSelection(pages[1][0].id);
    ASSERT_NE(f.grid->selectionHighlightView(), nullptr) << "page 1 was rendered as a neighbour";
    // Neighbour pages sit one page width, 1512, to the right of the shown one.
    EXPECT_EQ(f.grid->selectionHighlightView()->layer()->frame().minX(),
              1512 + GridFixture::geometry().tileFrame(0, f.grid->tileMetrics()).minX())
        << "on its page, out of sight until the page turns";
}

TEST(PagedGridView, PressingSwapsInThePressedPictureAndReleaseReusesTheFirst) {
    GridFixture f;
    const auto pages = samplePages(1);
    f.configure(pages);
    Layer& tile = *std::get<std::shared_ptr<Layer>>(f.grid->tileRecords()[4].visual);
    const Image rest = tile.contents();
    // Pressing adds one picture to the renderer's cache and swaps it onto the tile.
    const std::size_t cached = AppKitTileImageRenderer::cache().count();
    f.grid->mouseDown(f.iconCentre(4));
    EXPECT_EQ(f.grid->pressedVisualItemID(), pages[0][4].id);
    EXPECT_FALSE(tile.contents().isSameAs(rest));
    EXPECT_EQ(AppKitTileImageRenderer::cache().count(), cached + 1);
    // Released 40 points away, so nothing opens and the cached unpressed picture returns.
    f.grid->mouseUp({f.iconCentre(4).x + 40, f.iconCentre(4).y});
    EXPECT_TRUE(tile.contents().isSameAs(rest)) << "the unpressed picture comes back from the cache";
    EXPECT_TRUE(f.opened.empty());
}

TEST(PagedGridView, ANewDisplayScaleDrawsTheTilesAgain) {
    GridFixture f(2);
    f.configure(samplePages(1));
    Layer& tile = *std::get<std::shared_ptr<Layer>>(f.grid->tileRecords()[0].visual);
    // 334 and 501 are the same 167-point tile width at scales 2 and 3.
    EXPECT_EQ(tile.contents().width(), 334);
    f.grid->setBackingScaleOverride(3);
    EXPECT_EQ(tile.contents().width(), 501);
    EXPECT_EQ(tile.contentsScale(), 3);
    EXPECT_EQ(f.grid->renderedBackingScale(), 3);
}

TEST(PagedGridView, ACompactionRequestSlidesTheOthersOnceTheItemHasGone) {
    GridFixture f;
    auto pages = samplePages(2);
    f.configure(pages);
    const GridCompactionAnimationRequest request{Uuid::random(), pages[0][3].id};
    // The request names item 3 while it is still in the pages, so no tile moves yet.
    f.configure(pages, 0, std::nullopt, request);
    for (const auto& record : f.grid->tileRecords())
        EXPECT_EQ(std::get<std::shared_ptr<Layer>>(record.visual)->animation("tileReorderPosition"), nullptr)
            << "still in the pages: the request waits";

    auto after = pages;
    after[0].erase(after[0].begin() + 3);
    f.configure(after, 0, std::nullopt, request);
    int moving = 0;
    for (const auto& record : f.grid->tileRecords()) {
        const Layer& layer = *std::get<std::shared_ptr<Layer>>(record.visual);
        if (const auto* move = layer.animation("tileReorderPosition")) {
            ++moving;
            EXPECT_EQ(move->duration, 0.52);
        }
    }
    // Page 0 keeps 34 items; those from index 3 to 33, 31 tiles, slide into the gap.
    EXPECT_EQ(moving, 31) << "the tiles after the gap on the page shown";
    f.scheduler.advance(0.26);
    const Layer& fourth = *std::get<std::shared_ptr<Layer>>(f.grid->tileRecords()[3].visual);
    const double seen = fourth.presentation().position.x;
    // Halfway through, the tile now at slot 3 is still right of its final position.
    EXPECT_GT(seen, fourth.position().x) << "on its way from the slot to the right";
    // The same request id again starts no new slide.
    f.configure(after, 0, std::nullopt, request);
    f.scheduler.advance(0.3);
    for (const auto& record : f.grid->tileRecords())
        EXPECT_FALSE(std::get<std::shared_ptr<Layer>>(record.visual)->isAnimating(f.scheduler.now()))
            << "the same request again does nothing";
}

TEST(PagedGridView, APageTurnRequestSlidesOnceAndLeavingTheWindowDropsEverything) {
    GridFixture f;
    const auto pages = samplePages(3);
    f.configure(pages);
    const PageTurnAnimationRequest turn{Uuid::random(), 2};
    f.configure(pages, 2, turn);
    // A page turn request slides from page 0; 340 ms later the container is at -3024, two pages
    // over.
    EXPECT_EQ(f.containerX(), 0) << "slides from where it was";
    f.scheduler.advance(0.34);
    EXPECT_EQ(f.containerX(), -3024);
    f.configure(pages, 2, turn);
    EXPECT_FALSE(f.grid->containerLayer().isAnimating(f.scheduler.now()));

    // Leaving the window drops tiles, page layers and the open callback.
    f.grid->viewDidMoveToWindow(false);
    EXPECT_TRUE(f.grid->tileRecords().empty());
    EXPECT_TRUE(f.grid->pageLayers().empty());
    EXPECT_FALSE(f.grid->onOpen);
    f.grid->viewDidMoveToWindow(true);
    // After coming back, the next configure rebuilds all three pages.
    f.configure(pages, 2, turn);
    EXPECT_EQ(f.grid->pageLayers().size(), 3u) << "the next update rebuilds every page";
    EXPECT_EQ(f.grid->currentPage(), 2);
}

TEST(PagedGridView, TheBridgeWritesTurnedPagesBackAndTellsThePanelOnlyWithASelection) {
    ManualScheduler scheduler;
    // Made the main scheduler for the bridge and cleared again at the end, after the view is
    // destroyed.
    Scheduler::setMain(&scheduler);
    int page = 0;
    std::vector<int> turns;
    AppKitPagedGridView inputs;
    inputs.pages = samplePages(3);
    // Getter and setter pair: the view writes turned pages back into page.
    inputs.currentPage = {[&] { return page; }, [&](int p) { page = p; }};
    inputs.pageWidth = 1512;
    inputs.pageHeight = 982;
    inputs.horizontalMargin = 120.96;
    inputs.gridTopY = 220;
    inputs.gridBottomY = 854;
    inputs.onPageTurn = [&](int p) { turns.push_back(p); };
    AppKitPagedGridView::Coordinator coordinator;
    std::unique_ptr<AppKitPagedGridNSView> view(inputs.makeNSView(coordinator, scheduler, nullptr));
    inputs.updateNSView(*view, coordinator);
    // Even a delta of -1 turns a page; without a keyboard selection onPageTurn is not called.
    view->handleMouseWheelScroll(0, -1);
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(turns.empty()) << "no keyboard selection";
    inputs.selectedItemID = inputs.pages[1][0].id;
    inputs.updateNSView(*view, coordinator);
    // Waits out the wheel spacing so the next event can turn again, and this time the turn is
    // reported.
    scheduler.advance(0.3);
    view->handleMouseWheelScroll(0, -1);
    EXPECT_EQ(turns, (std::vector<int>{2}));
    view.reset();
    Scheduler::setMain(nullptr);
}
