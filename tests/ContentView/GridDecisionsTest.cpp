/*
 * Tests the grid's pure decisions with no widgets involved: decideGridConfiguration, the
 * PagedGridPaging thresholds for clicks, drags, settling pages and wheel turns, the
 * CompactionFrames start frames, and FolderPreviewLayout's choice of items and cell geometry. The
 * decision tests are table-driven. Each case starts from the same resting input and applies a
 * single change. SCOPED_TRACE then labels any failure with the case's name, so a broken
 * expectation points at the input that caused it.
 */
#include <gtest/gtest.h>

#include "Views/ContentView/Core/CompactionFrames.hpp"
#include "Views/ContentView/Core/FolderPreviewLayout.hpp"
#include "Views/ContentView/Core/GridConfigurationPass.hpp"
#include "Views/ContentView/Core/PagedGridPaging.hpp"

using namespace tilio;
using Layers = GridConfigurationDecision::Layers;

namespace {
// The same geometry that GridHarness::configure and GridFixture::geometry use, so every test here
// reasons about the same 1512-point-wide page.
const PagedGridGeometry panel{7, 5, 1512, 982, 120.96, 220, 854};
// Both oldMetrics and newMetrics start as these values, so metrics differ only in a case that
// edits one of them.
const AppTileMetrics metrics{167, 131, 105, 5, 13};
// Two distinct fixed identifiers, so a test can tell a request already handled from a new one; the
// dereference relies on both strings parsing.
const Uuid requestID = *Uuid::parse("00000000-0000-4000-8000-0000000000AA");
const Uuid otherID = *Uuid::parse("00000000-0000-4000-8000-0000000000BB");

// The baseline input: nothing changed, the requested page is the page shown, there are three
// pages, and it was rendered at the current backing scale. Per the "nothing changed" case below,
// the least the pass then does is render the current page if it is missing, with no refresh.
GridConfigurationInput restingOnPage(int page) {
    GridConfigurationInput in;
    // Chained assignment makes old and new equal, so any difference comes only from a case's
    // change.
    in.oldGeometry = in.newGeometry = panel;
    in.requestedPage = in.oldCurrentPage = page;
    in.newPageCount = 3;
    // Both scales are 2, so a scale change exists only when a case sets one of them apart.
    in.renderedBackingScale = 2;
    in.currentBackingScale = 2;
    in.oldMetrics = in.newMetrics = metrics;
    return in;
}
}  // namespace

// Content change wins over everything: with the width changed as well, the result is still a
// rebuild. A geometry change alone relays out. Refresh is asked for only when metrics differ or
// the current scale differs from one actually rendered at; a never-rendered grid (nullopt) gets no
// refresh even though the scale moved. The page is clamped to the last page (9 of 3 gives 2), and
// with no pages it is 0.
TEST(GridConfigurationPass, ContentRebuildsGeometryRelaysOutAndOtherwiseOnlyMissingPagesRender) {
    struct Case {
        const char* name;
        std::function<void(GridConfigurationInput&)> change;
        Layers layers;
        bool refresh;
        int page;
    } cases[] = {
        {"nothing changed", [](auto&) {}, Layers::renderCurrentPageIfMissing, false, 1},
        {"content changed", [](auto& in) { in.contentChanged = true; }, Layers::rebuild, false, 1},
        {"content and size changed", [](auto& in) { in.contentChanged = true; in.newGeometry.pageWidth = 1400; },
         Layers::rebuild, false, 1},
        {"size changed, metrics equal", [](auto& in) { in.newGeometry.pageHeight = 990; }, Layers::relayout, false, 1},
        {"size changed, metrics differ",
         [](auto& in) { in.newGeometry.pageWidth = 800; in.newMetrics.iconSize = 82; }, Layers::relayout, true, 1},
        {"display scale changed", [](auto& in) { in.currentBackingScale = 1; }, Layers::renderCurrentPageIfMissing,
         true, 1},
        {"never rendered", [](auto& in) { in.renderedBackingScale.reset(); in.currentBackingScale = 1; },
         Layers::renderCurrentPageIfMissing, false, 1},
        {"page 9 of 3", [](auto& in) { in.requestedPage = 9; }, Layers::renderCurrentPageIfMissing, false, 2},
        {"no pages", [](auto& in) { in.newPageCount = 0; in.contentChanged = true; }, Layers::rebuild, false, 0},
    };
    // Each case gets a fresh baseline on page 1, so changes never leak from one case into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = restingOnPage(1);
        c.change(in);
        const auto d = decideGridConfiguration(in);
        EXPECT_EQ(d.layers, c.layers);
        EXPECT_EQ(d.refreshRenderedContents, c.refresh);
        EXPECT_EQ(d.clampedPage, c.page);
    }
}

// Animation needs four things: the shown page actually changes, the request's target equals the
// page the pass settles on, the request's identifier is not the handled one, and content did not
// change. In the beyond-the-pages case, requested page 9 clamps to 2, the target 2 matches, and
// the change from 0 animates. A request for page 1 while the grid goes to 2 does not animate.
TEST(GridConfigurationPass, APageTurnRequestAnimatesOnlyAPlainChangeToItsTargetAndOnlyOnce) {
    struct Case {
        const char* name;
        int oldPage, requested, target;
        bool content, handled;
        bool animates;
    } cases[] = {
        {"0 to 2 with a request for 2", 0, 2, 2, false, false, true},
        {"the same request again", 0, 2, 2, false, true, false},
        {"the page already shown", 2, 2, 2, false, false, false},
        {"pages changed in the same update", 0, 2, 2, true, false, false},
        {"request for another page", 0, 2, 1, false, false, false},
        {"target beyond the pages, clamped page shown", 0, 9, 2, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = restingOnPage(c.oldPage);
        in.requestedPage = c.requested;
        in.contentChanged = c.content;
        // Every case carries the same request identifier; only the handled identifier decides
        // whether it counts as already used.
        in.pageTurnRequest = PageTurnAnimationRequest{requestID, c.target};
        if (c.handled) in.handledPageTurnRequestID = requestID;
        EXPECT_EQ(decideGridConfiguration(in).animatePageChange, c.animates);
    }
    // Geometry changing in the same update also suppresses the turn animation, even though page,
    // target and identifier would all qualify.
    auto resized = restingOnPage(0);
    resized.requestedPage = 2;
    resized.newGeometry.pageWidth = 1400;
    resized.pageTurnRequest = PageTurnAnimationRequest{requestID, 2};
    EXPECT_FALSE(decideGridConfiguration(resized).animatePageChange) << "a resize in the same update";
}

// A compaction is accepted only once the removed item still has a tile record (its page was
// rendered), is absent from the new pages, and the handled identifier is not the request's first
// identifier. A different handled identifier, otherID, does not block it.
TEST(GridConfigurationPass, ACompactionWaitsUntilTheRemovedItemHasLeftThePagesAndRunsOnce) {
    struct Case {
        const char* name;
        bool hasRecord, inPages;
        std::optional<Uuid> handled;
        bool accepted;
    } cases[] = {
        {"still in the pages", true, true, std::nullopt, false},
        {"gone from the pages", true, false, std::nullopt, true},
        {"passed again", true, false, requestID, false},
        {"a new request after an older one", true, false, otherID, true},
        {"its page was never rendered", false, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = restingOnPage(0);
        // The handled identifier is compared against requestID, the first value here, as the
        // "passed again" and "a new request after an older one" cases show.
        in.compactionRequest = GridCompactionAnimationRequest{requestID, otherID};
        in.handledCompactionRequestID = c.handled;
        in.removedItemHasTileRecord = c.hasRecord;
        in.removedItemIsInNewPages = c.inPages;
        EXPECT_EQ(decideGridConfiguration(in).acceptCompaction, c.accepted);
    }
}

TEST(PagedGridPaging, ClicksPageDragsAndWheelTurnsFollowTheirThresholds) {
    using namespace PagedGridPaging;
    // A click is a release strictly closer than the threshold: 5 and 5.66 points pass, while
    // exactly 6 does not.
    EXPECT_TRUE(isClick({100, 100}, {105, 100}, 6));
    EXPECT_TRUE(isClick({100, 100}, {104, 104}, 6)) << "5.66 points away";
    EXPECT_FALSE(isClick({100, 100}, {106, 100}, 6));

    // A page drag starts once the pointer moves at least 6 points sideways and no steeper than the
    // diagonal: 6 left passes, 5 does not, and (4, 10) is too steep.
    EXPECT_TRUE(startsPageDrag({100, 100}, {94, 100}, 6));
    EXPECT_TRUE(startsPageDrag({100, 100}, {106, 106}, 6)) << "|dx| = |dy| counts as sideways";
    EXPECT_FALSE(startsPageDrag({100, 100}, {105, 100}, 6));
    EXPECT_FALSE(startsPageDrag({100, 100}, {104, 110}, 6)) << "steeper than diagonal";

    struct Drag {
        int page, count;
        double translation;
        int settles;
    } drags[] = {{0, 3, -65, 1}, {0, 3, -64, 0}, {1, 3, 64, 1}, {1, 3, 65, 0}, {2, 3, -200, 2}, {0, 3, 300, 0}, {0, 0, -90, 0}};
    // The settle threshold is 64 and strict: -65 from page 0 goes to page 1, while -64 stays.
    // Positive translation goes back (+65 from 1 gives 0). The results stay within the pages: -200
    // on the last of three pages stays on 2, +300 on page 0 stays on 0, and with no pages the
    // result is 0.
    for (const auto& d : drags)
        EXPECT_EQ(pageAfterDrag(d.page, d.count, d.translation, 64), d.settles) << d.page << " " << d.translation;

    struct Wheel {
        double dx, dy, now, last;
        WheelDecision decision;
    } wheels[] = {
        {0, -120, 10, -1e300, {true, 1}},   // the first event always turns; negative goes forward
        {0, 120, 10.5, 10, {true, -1}},
        {0, -120, 10.21, 10, {true, 0}},    // inside 0.22 s: swallowed
        {0, -120, 10.22, 10, {true, 1}},
        {-30, 120, 11, 10, {true, -1}},     // y dominates
        {-120, 30, 11, 10, {true, 1}},      // x dominates
        {0, 0, 11, 10, {false, 0}},         // nothing to use
    };
    // A negative delta steps forward and a positive one back, and the axis with the larger
    // magnitude decides. An event less than 0.22 s after the last turn is used but moves 0, while
    // exactly 0.22 s later it turns again. A zero delta is not used at all.
    for (const auto& w : wheels)
        EXPECT_EQ(mouseWheel(w.dx, w.dy, w.now, w.last, 0.22), w.decision) << w.dx << " " << w.dy << " " << w.now;
}

// capture records where every tile except the removed one stood, relative to the page shown. plan
// then gives start frames only for tiles whose place, seen from the page now shown, differs from
// their new one. The page width (1512) converts a page difference into a horizontal offset.
TEST(CompactionFrames, TilesOnThePageShownKeepTheirSpotWhenAnEmptiedPageBeforeItGoes) {
    // Page 1 held only the removed item; the user looks at page 2, which becomes page 1.
    const Uuid removed = requestID, a = otherID, b = *Uuid::parse("00000000-0000-4000-8000-0000000000CC");
    const Rect slot0{100, 100, 167, 131}, slot1{300, 100, 167, 131};
    const std::vector<CompactionFrames::TilePlace> before{{removed, 1, slot0}, {a, 2, slot0}, {b, 2, slot1}};
    // Two of the three places come back; the removed item is left out.
    const auto former = CompactionFrames::capture(before, removed, /*shownPage*/ 2, 1512);
    EXPECT_EQ(former.size(), 2u);
    const std::vector<CompactionFrames::TilePlace> after{{a, 1, slot0}, {b, 1, slot1}};
    // Page 2 becomes page 1 and the shown page follows it. a and b keep their slots on the page in
    // view, so no start frame is planned.
    EXPECT_TRUE(CompactionFrames::plan(after, former, /*shownPage*/ 1, 1512).empty())
        << "no tile slides in from a page away";

    // On the page shown, the tiles after the gap move back one slot from where they stood.
    const std::vector<CompactionFrames::TilePlace> samePage{{removed, 0, slot0}, {a, 0, slot1}};
    const auto formerSame = CompactionFrames::capture(samePage, removed, 0, 1512);
    // a moves from slot1 to slot0 on page 0, so it starts from slot1, its old frame.
    const auto starts = CompactionFrames::plan({{a, 0, slot0}}, formerSame, 0, 1512);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].startFrame, slot1);

    // A tile pushed onto the next page starts where it stood, a page to the left of its new page.
    const auto pushed = CompactionFrames::plan({{a, 1, slot0}}, formerSame, 0, 1512);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].startFrame, slot1.offsetBy(-1512, 0));
}

// previewItems skips hidden items and folders and keeps the first nine in order. Of twelve
// children, index 1 (hidden) and index 4 (folder) drop out, leaving 0, 2, 3, 5 to 10 as nine
// items, so "11" is cut. The layout's glass is centred in the tile, with a 3-by-3 grid of cells
// centred inside the glass.
TEST(FolderPreviewLayout, ShowsNineVisibleApplicationsInThreeColumnsInsideTheGlass) {
    std::vector<LaunchItem> children(12);
    children[1].isHidden = true;
    children[4].kind = LaunchItemKind::folder;
    for (std::size_t i = 0; i < children.size(); ++i) children[i].displayName = std::to_string(i);
    const auto shown = FolderPreviewLayout::previewItems(children);
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown.front().displayName, "0");
    EXPECT_EQ(shown[1].displayName, "2");
    EXPECT_EQ(shown.back().displayName, "10");

    // At 102: three cells of 17 plus two spacings of 4 take 59. (82 - 59) / 2 gives an inset of
    // 11.5, and (102 - 82) / 2 gives a glass offset of 10. Cell 4, the middle one, therefore sits
    // at 10 + 11.5 + 21 on each axis, where 21 is the 17 + 4 pitch.
    const FolderPreviewLayout at102(102, false);
    EXPECT_DOUBLE_EQ(at102.cell, 17);
    EXPECT_DOUBLE_EQ(at102.spacing, 4);
    EXPECT_DOUBLE_EQ(at102.inset, 11.5);
    EXPECT_DOUBLE_EQ(at102.glassSide, 82);
    EXPECT_EQ(at102.cellFrame(4), (Rect{10 + 11.5 + 21, 10 + 11.5 + 21, 17, 17}));
    // With the second argument true, the same tile size gives a glass side of 104 instead of 82.
    EXPECT_DOUBLE_EQ(FolderPreviewLayout(102, true).glassSide, 104);

    // At 20, three cells of 10 plus two spacings of 2 need 34, more than there is room for, so the
    // inset is clamped at 0.
    const FolderPreviewLayout tiny(20, false);
    EXPECT_DOUBLE_EQ(tiny.cell, 10);
    EXPECT_DOUBLE_EQ(tiny.spacing, 2);
    EXPECT_DOUBLE_EQ(tiny.inset, 0) << "never negative";
}
