#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Models/TilioLaunchSort.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/LayoutText.hpp"
#include "Stores/StoreTestSupport.hpp"
#include "Views/ContentView/Core/TileDragSession.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

const TileDragGeometry g;
Point slotPoint(int slot, double dx = 0, double dy = 0) { return {g.tileX(slot) + dx, g.tileY(slot) + dy}; }

// A panel in miniature: the store on a real layout file, the grid's drag
// session wired to it the way the launch panel wires the grid, and a host
// that records what the grid is asked to show. Store changes reach the grid
// one main-queue turn later, as the panel's deferred updates do.
struct DragHarness : TileDragHost {
    ManualScheduler scheduler;
    tilio::fixtures::TemporaryFolder folder{"tilio-drag"};
    NotificationCenter center;
    std::shared_ptr<TilioDatabase> database;
    std::unique_ptr<TilioStore> store;
    std::unique_ptr<TileDragSession> session;
    std::vector<std::string> calls;
    std::vector<std::string> flights;
    std::vector<std::string> searchDragLog;
    std::vector<std::string> landings;  // where the dropped tile's picture was put: "page/slot"
    int reorderShift = 0;               // a panel that puts a reordered tile this many slots past the one asked
    std::optional<TileDragHome> cancelHome;  // where the panel sends a cancelled carry home
    bool rendersAfterChanges = true;
    ObservationToken pagesToken;
    TilioLaunchSort sort = TilioLaunchSort::defaultOrder;
    int currentPage = 0;
    bool renderPending = false;
    bool overlayShown = false;

    explicit DragHarness(const LayoutText& layout) {
        database = std::make_shared<TilioDatabase>(folder / "pages.json", &scheduler);
        (void)database->savePages(makeLayout(layout));
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.storage = std::make_shared<DatabaseLayoutStorage>(database);
        dependencies.launcher = std::make_shared<FakeLauncher>();
        dependencies.homeFolder = folder.path();
        dependencies.notificationCenter = &center;
        dependencies.makeDirectoryMonitor = [](auto, auto) { return std::unique_ptr<ApplicationDirectoryMonitor>(); };
        store = std::make_unique<TilioStore>(std::move(dependencies));
        store->prepareCachedApplicationsForPresentation();
        scheduler.runUntilIdle();
        session = std::make_unique<TileDragSession>(*this, scheduler);
        session->setGeometry(g);
        session->setCallbacks(callbacks());
        pagesToken = store->observe(TilioStore::Field::pages, [this] { scheduleRender(); });
        render();
    }

    std::string name(const Uuid& id) const {
        for (const auto& item : store->items())
            if (item.id == id) return item.displayName;
        return "?";
    }
    Uuid id(const std::string& name) const { return idOf(store->pages(), name); }
    LaunchItem item(const std::string& itemName) const {
        for (const auto& item : store->items())
            if (item.displayName == itemName) return item;
        return {};
    }

    TileDragCallbacks callbacks() {
        TileDragCallbacks c;
        c.onPageChanged = [this](int page) {
            calls.push_back("onPageChanged(" + std::to_string(page) + ")");
            currentPage = page;
        };
        c.onCreateBoundaryPage = [this](int side) -> std::optional<int> {
            calls.push_back("onCreateBoundaryPage(" + std::to_string(side) + ")");
            if (sort != TilioLaunchSort::defaultOrder) return std::nullopt;
            auto at = store->insertEmptyPage(side < 0 ? 0 : static_cast<std::int64_t>(store->pages().size()));
            if (side < 0) ++currentPage;
            return static_cast<int>(at);
        };
        c.onRemoveBoundaryPage = [this](int page) {
            calls.push_back("onRemoveBoundaryPage(" + std::to_string(page) + ")");
            auto result = store->removeEmptyPage(page);
            for (auto removed : result.removedPagePositions)
                if (currentPage >= removed && currentPage > 0) --currentPage;
        };
        c.onReorder = [this](const Uuid& dragged, int slot) {
            calls.push_back("onReorder(" + name(dragged) + ", " + std::to_string(slot) + ")");
            store->reorder(dragged, slot + reorderShift);
        };
        c.onMoveRootItem = [this](const Uuid& dragged, int page, int slot) {
            calls.push_back("onMoveRootItem(" + name(dragged) + ", " + std::to_string(page) + ", " +
                            std::to_string(slot) + ")");
            store->moveRootItem(dragged, page, slot);
        };
        c.onDropRootItem = [this](const Uuid& dragged, const Uuid& target) {
            calls.push_back("onDropRootItem(" + name(dragged) + ", " + name(target) + ")");
            store->dropRootItem(dragged, target);
        };
        c.onBeginSearchDrag = [this](const Uuid& itemID, int slot) -> std::optional<int> {
            calls.push_back("onBeginSearchDrag(" + name(itemID) + ", " + std::to_string(slot) + ")");
            store->setSearchQuery("");
            scheduleRender();
            return 0;
        };
        c.onRootDragStarted = [this](const Uuid&) { calls.push_back("onRootDragStarted"); };
        c.onSearchDragLog = [this](const std::string& line) { searchDragLog.push_back(line); };
        c.onCancelTileDrag = [this](const Uuid& dragged, bool handedIn) {
            calls.push_back("onCancelTileDrag(" + name(dragged) + (handedIn ? ", handed in" : "") + ")");
            return cancelHome;
        };
        return c;
    }

    void scheduleRender() {
        if (renderPending || !rendersAfterChanges) return;
        renderPending = true;
        scheduler.post([this] { render(); });
    }
    void render(bool buttonDown = true) {
        renderPending = false;
        auto pages = store->visiblePages(35, sort);
        currentPage = std::clamp(currentPage, 0, std::max(0, static_cast<int>(pages.size()) - 1));
        session->setReorderingEnabled(sort == TilioLaunchSort::defaultOrder);
        session->setInSearchMode(!store->searchQuery().empty());
        session->setPages(std::move(pages), currentPage);
        session->configurationDidFinish(buttonDown);
    }

    // The names the grid shows on a page right now.
    std::vector<std::string> shown(int page) const {
        std::vector<std::string> names;
        for (const auto& id : session->displayOrder(page)) names.push_back(name(id));
        return names;
    }
    LayoutText saved() const { return describe(TilioDatabase(folder / "pages.json", nullptr).loadPages()); }

    void press(const std::string& itemName, Point at) {
        ASSERT_TRUE(session->beginTileDrag(item(itemName), at, {at.x + 1, at.y}, false));
    }
    // Moves in 10-point steps, as a hand would.
    void moveTo(Point to) {
        Point from = *session->lastPoint();
        const int steps = std::max(1, static_cast<int>(std::hypot(to.x - from.x, to.y - from.y) / 10));
        for (int i = 1; i <= steps; ++i)
            session->updateTileDrag({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }

    // TileDragHost
    void applyDragLayout(bool) override {}
    void createOverlay(const LaunchItem&, Point) override { overlayShown = true; }
    void moveOverlay(Point) override {}
    void flyOverlay(Point, double duration, bool fadesOut, bool showsLabel) override {
        flights.push_back(std::to_string(duration).substr(0, 4) + (fadesOut ? " fading" : "") +
                          (showsLabel ? " labelled" : ""));
    }
    void removeOverlay() override { overlayShown = false; }
    void highlightDropTarget(const std::optional<Uuid>&) override {}
    void showCurrentPage(bool) override {}
    void pagesChanged() override {}
    void finishDroppedTile(const Uuid&, std::optional<Rect> frame, std::optional<int> page) override {
        if (frame && page) landings.push_back(std::to_string(*page) + "/" + std::to_string(g.slotFromGridPoint(frame->center())));
    }
};

using Calls = std::vector<std::string>;

}  // namespace

// Each drag ends in exactly one store operation or none; the layout file holds
// it at the release, before the flight has landed, and equals what the grid shows.
TEST(ScriptedTileDrag, ReorderOnThePage) {
    DragHarness h({{"a", "b", "c", "d", "e"}});
    h.press("a", slotPoint(0));
    h.moveTo(slotPoint(3, 60, 60));  // below the drop squares, right of d
    EXPECT_EQ(h.shown(0), (std::vector<std::string>{"b", "c", "d", "a", "e"}));
    h.session->finishTileDrag(slotPoint(3, 60, 60));
    EXPECT_EQ(h.calls, Calls{"onReorder(a, 3)"});
    EXPECT_EQ(h.saved(), (LayoutText{{"b", "c", "d", "a", "e"}}));
    EXPECT_EQ(h.flights, Calls{"0.52 labelled"});
    EXPECT_TRUE(h.session->isFinishingTileDrag());
    h.scheduler.advance(0.52);
    EXPECT_FALSE(h.session->isCompletingExternalDrop());
    EXPECT_FALSE(h.overlayShown);
    EXPECT_EQ(h.shown(0), (std::vector<std::string>{"b", "c", "d", "a", "e"}));
}

TEST(ScriptedTileDrag, MoveToAnotherPageAfterAnEdgeTurn) {
    DragHarness h({{"a", "b", "c"}, {"d", "e"}});
    h.press("a", slotPoint(0));
    h.moveTo({1480, g.tileY(0) + 60});
    h.scheduler.advance(0.45);  // the replay timer turns the page without movement
    EXPECT_EQ(h.calls, Calls{"onPageChanged(1)"});
    h.moveTo(slotPoint(1, 60, 60));
    EXPECT_EQ(h.shown(1), (std::vector<std::string>{"d", "e", "a"}));
    EXPECT_EQ(h.shown(0), (std::vector<std::string>{"b", "c"}));
    h.session->finishTileDrag(slotPoint(1, 60, 60));
    EXPECT_EQ(h.calls, (Calls{"onPageChanged(1)", "onMoveRootItem(a, 1, 2)"}));
    EXPECT_EQ(h.saved(), (LayoutText{{"b", "c"}, {"d", "e", "a"}}));
    h.scheduler.advance(0.6);
    EXPECT_EQ(h.shown(1), (std::vector<std::string>{"d", "e", "a"}));
}

TEST(ScriptedTileDrag, DropOntoAnApplicationMakesAFolderAndOntoAFolderAddsToIt) {
    DragHarness h({{"a", "b", "c", "F[x,y]"}});
    h.press("c", slotPoint(2));
    h.moveTo(slotPoint(1, 0, 5));
    EXPECT_EQ(*h.session->dropTargetID(), h.id("b"));
    h.session->finishTileDrag(slotPoint(1, 0, 5));
    EXPECT_EQ(h.calls, Calls{"onDropRootItem(c, b)"});
    ASSERT_EQ(h.saved().size(), 1u);
    ASSERT_EQ(h.saved()[0].size(), 3u);
    EXPECT_EQ(h.saved()[0][0], "a");
    EXPECT_NE(h.saved()[0][1].find("[b,c]"), std::string::npos) << h.saved()[0][1];
    EXPECT_EQ(h.flights, Calls{"0.18 fading"});
    h.scheduler.advance(0.2);
    EXPECT_FALSE(h.session->isCompletingExternalDrop());

    h.calls.clear();
    h.press("a", slotPoint(0));
    h.moveTo(slotPoint(2, -10, 0));  // the folder F, now third
    h.session->finishTileDrag(slotPoint(2, -10, 0));
    EXPECT_EQ(h.calls, Calls{"onDropRootItem(a, F)"});
    ASSERT_EQ(h.saved()[0].size(), 2u);
    EXPECT_EQ(h.saved()[0][1], "F[x,y,a]");
}

TEST(ScriptedTileDrag, ReleaseAtTheStartPointReordersToTheSameSlot) {
    DragHarness h({{"a", "b", "c"}});
    h.press("b", slotPoint(1));
    h.moveTo(slotPoint(1, 3, 0));
    h.session->finishTileDrag(slotPoint(1));
    EXPECT_EQ(h.calls, Calls{"onReorder(b, 1)"});
    EXPECT_EQ(h.saved(), (LayoutText{{"a", "b", "c"}}));
}

TEST(ScriptedTileDrag, AnAbandonedDragChangesNothingAndTakesBackItsBoundaryPage) {
    DragHarness h({{"a", "b", "c"}});
    h.press("a", slotPoint(0));
    h.moveTo({1480, g.tileY(0) + 60});
    h.scheduler.advance(0.45);
    EXPECT_EQ(h.calls, (Calls{"onCreateBoundaryPage(1)", "onPageChanged(1)"}));
    EXPECT_EQ(h.saved(), (LayoutText{{"a", "b", "c"}, {}}));
    h.scheduler.advance(2.0);  // an empty last page is never followed by a second one
    EXPECT_EQ(h.store->pages().size(), 2u);
    h.session->resetTileDragState();
    EXPECT_EQ(h.calls.back(), "onRemoveBoundaryPage(1)");
    EXPECT_EQ(h.saved(), (LayoutText{{"a", "b", "c"}}));

    // A drop elsewhere takes the boundary page back too; one on it keeps it.
    h.calls.clear();
    h.scheduler.runUntilIdle();
    h.currentPage = 0;
    h.render();
    h.press("b", slotPoint(1));
    h.moveTo({30, g.tileY(0) + 60});
    h.scheduler.advance(0.45);
    EXPECT_EQ(h.saved(), (LayoutText{{}, {"a", "b", "c"}}));
    h.moveTo({1480, g.tileY(0) + 60});
    h.scheduler.advance(0.45);  // back onto the first page of items
    h.moveTo(slotPoint(2, 60, 60));
    h.session->finishTileDrag(slotPoint(2, 60, 60));
    EXPECT_EQ(h.calls, (Calls{"onCreateBoundaryPage(-1)", "onPageChanged(0)", "onPageChanged(1)",
                              "onRemoveBoundaryPage(0)", "onReorder(b, 2)"}));
    EXPECT_EQ(h.saved(), (LayoutText{{"a", "c", "b"}}));

    h.calls.clear();
    h.scheduler.advance(0.6);
    h.press("a", slotPoint(0));
    h.moveTo({1480, g.tileY(0) + 60});
    h.scheduler.advance(0.45);
    h.moveTo(slotPoint(0, 0, 60));
    h.session->finishTileDrag(slotPoint(0, 0, 60));
    EXPECT_EQ(h.calls, (Calls{"onCreateBoundaryPage(1)", "onPageChanged(1)", "onMoveRootItem(a, 1, 0)"}));
    EXPECT_EQ(h.saved(), (LayoutText{{"c", "b"}, {"a"}}));
}

TEST(ScriptedTileDrag, UnderAnotherOrderNoTileDragChangesAnything) {
    DragHarness h({{"c", "a", "b"}});
    h.sort = TilioLaunchSort::alphabetical;
    h.render();
    EXPECT_FALSE(h.session->beginTileDrag(h.item("a"), slotPoint(0), slotPoint(0, 30, 0), false));
    h.session->setRootDragStartRequest(RootDragStartRequest{Uuid::random(), h.id("a"), slotPoint(0), slotPoint(0, 20, 0), {}, 0});
    h.render();
    EXPECT_TRUE(h.calls.empty());
    EXPECT_FALSE(h.session->isTileDragging());
    EXPECT_EQ(h.saved(), (LayoutText{{"c", "a", "b"}}));

    // A search result is still offered to the panel; whatever it does, the sorted grid drags nothing.
    h.store->setSearchQuery("b");
    h.render();
    h.session->searchResultDragged(h.item("b"), slotPoint(1), slotPoint(1, 1, 0));
    EXPECT_EQ(h.calls, Calls{"onBeginSearchDrag(b, 1)"});
    h.scheduler.runUntilIdle();
    EXPECT_FALSE(h.session->isTileDragging());
}

TEST(ScriptedTileDrag, HandInsStartAtTheFirstMovementAndOnlyWhileTheButtonIsDown) {
    DragHarness h({{"a", "b", "c"}});
    h.store->setSearchQuery("b");
    h.scheduler.runUntilIdle();
    h.session->searchResultDragged(h.item("b"), slotPoint(0), slotPoint(0, 1, 0));
    EXPECT_EQ(h.calls, Calls{"onBeginSearchDrag(b, 0)"}) << "a search result leaves its place at once";
    h.scheduler.runUntilIdle();  // the panel leaves search mode; the grid continues the press
    EXPECT_TRUE(h.session->isTileDragging());
    EXPECT_EQ(h.session->draggedItem()->id, h.id("b"));
    h.session->resetTileDragState();

    // A folder hand-in whose button is already up never starts, not even later.
    const RootDragStartRequest request{Uuid::random(), h.id("c"), slotPoint(2), slotPoint(2, 20, 0), {}, 0};
    h.session->setRootDragStartRequest(request);
    h.session->mouseReleased();
    h.render(true);
    EXPECT_FALSE(h.session->isTileDragging());
    const RootDragStartRequest held{Uuid::random(), h.id("c"), slotPoint(2), slotPoint(2, 20, 0), {}, 0};
    h.session->setRootDragStartRequest(held);
    h.render(false);
    h.render(true);
    EXPECT_FALSE(h.session->isTileDragging()) << "seen with the button up: dropped";
    const RootDragStartRequest live{Uuid::random(), h.id("c"), slotPoint(2), slotPoint(2, 20, 0), {}, 0};
    h.session->setRootDragStartRequest(live);
    h.render(true);
    EXPECT_TRUE(h.session->isTileDragging());
    EXPECT_TRUE(h.session->followsHandedInPress());
    EXPECT_EQ(h.calls.back(), "onRootDragStarted");
}

TEST(ScriptedTileDrag, AHandInFromSearchLogsEachStep) {
    DragHarness h({{"a", "b", "c"}});
    h.store->setSearchQuery("b");
    h.scheduler.runUntilIdle();
    const std::string b = h.id("b").toString();
    h.session->searchResultDragged(h.item("b"), slotPoint(0), slotPoint(0, 8, 0));
    h.session->searchResultDragged(h.item("b"), slotPoint(0), slotPoint(0, 20, 0));
    // Passes before the panel's pages arrive: still searching, then pages without the item.
    h.session->setInSearchMode(true);
    h.session->configurationDidFinish(true);
    h.session->setInSearchMode(false);
    h.session->setPages({{h.item("a")}}, 0);
    h.session->configurationDidFinish(true);
    EXPECT_FALSE(h.session->isTileDragging());
    h.scheduler.runUntilIdle();
    EXPECT_TRUE(h.session->isTileDragging());
    EXPECT_EQ(h.searchDragLog,
              (Calls{"mouseDragged: triggered search drag, itemID=" + b + ", slot=0, returnedTargetPage=0",
                     "flush: skipped (isInSearchMode=true, hasMouse=true)",
                     "flush: itemID=" + b + ", pendingTarget=0, preferredHit=false, foundPage=nil, pages.count=1, "
                     "currentPage=0",
                     "flush: waiting (item not in any page yet)",
                     "flush: itemID=" + b + ", pendingTarget=0, preferredHit=true, foundPage=0, pages.count=1, "
                     "currentPage=0",
                     "flush: starting drag at resolvedPage=0"}));
}

TEST(ScriptedTileDrag, TheDockDragReturnsHomeUnlessItEndsInTheGridOutsideTheDockStrip) {
    DragHarness h({{"a", "b", "c"}, {"d"}});
    h.press("a", slotPoint(0));
    h.moveTo({1490, 960});
    h.session->setSystemDragActive(true);
    h.scheduler.advance(2.0);  // held at the edge: no page turns under the Dock
    EXPECT_TRUE(h.calls.empty());
    h.session->finishSystemDrag({1490, 960}, true, true);  // ended on the Dock
    EXPECT_EQ(h.flights, Calls{"0.52 labelled"});
    h.scheduler.advance(0.52);
    EXPECT_FALSE(h.session->isCompletingExternalDrop());
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(h.shown(0), (std::vector<std::string>{"a", "b", "c"}));

    h.press("a", slotPoint(0));
    h.moveTo({1490, 960});
    h.session->setSystemDragActive(true);
    h.session->finishSystemDrag(slotPoint(2, 60, 60), true, false);  // back in the grid
    EXPECT_EQ(h.calls, Calls{"onReorder(a, 2)"});
    EXPECT_EQ(h.saved(), (LayoutText{{"b", "c", "a"}, {"d"}}));

    // The panel hid while the system had the drag: it goes home wherever the system ends it.
    h.calls.clear();
    h.flights.clear();
    h.scheduler.advance(1.0);
    h.press("a", slotPoint(2));
    h.moveTo({1490, 960});
    h.session->setSystemDragActive(true);
    EXPECT_TRUE(h.session->cancelTileDrag()) << "a hide gives the carry up";
    h.session->finishSystemDrag(slotPoint(0, 60, 60), true, false);  // ended over the grid
    EXPECT_EQ(h.flights, Calls{"0.52 labelled"}) << "it flies home";
    h.scheduler.advance(0.6);
    EXPECT_EQ(h.calls, Calls{"onCancelTileDrag(a)"}) << "no drop reaches the panel";
    EXPECT_EQ(h.saved(), (LayoutText{{"b", "c", "a"}, {"d"}}));
    EXPECT_EQ(h.shown(0), (std::vector<std::string>{"b", "c", "a"}));
}

// The picture of a dropped tile ends where the panel's layout puts it, which is
// where its hit area is, even where that is not the slot the drop asked for; with
// no layout coming back it stays where its flight landed.
TEST(ScriptedTileDrag, TheDroppedTileIsDrawnWhereThePanelsLayoutPutsIt) {
    DragHarness h({{"a", "b", "c", "d", "e"}});
    h.reorderShift = 1;
    h.press("a", slotPoint(0));
    h.moveTo(slotPoint(2, 60, 60));
    h.session->finishTileDrag(slotPoint(2, 60, 60));
    EXPECT_EQ(h.calls, Calls{"onReorder(a, 2)"});
    EXPECT_EQ(h.saved(), (LayoutText{{"b", "c", "d", "a", "e"}}));
    h.scheduler.advance(0.6);
    EXPECT_EQ(h.landings, Calls{"0/3"});

    h.reorderShift = 0;
    h.rendersAfterChanges = false;
    h.press("b", slotPoint(0));
    h.moveTo(slotPoint(1, 60, 60));
    h.session->finishTileDrag(slotPoint(1, 60, 60));
    h.scheduler.advance(0.6);
    EXPECT_EQ(h.landings, (Calls{"0/3", "0/1"}));
}

// Escape or a hide in the middle of a carry: the tile flies back where it came
// from, the view turns back to its page, nothing reaches the store, a boundary
// page made on the way goes, and the rest of the press does nothing.
TEST(ScriptedTileDrag, ACancelledCarryGoesHomeAndChangesNothing) {
    struct Case {
        const char* state;
        LayoutText layout;
        std::function<void(DragHarness&)> carry;
        Calls calls;  // from the cancel on
        std::string flight;
    };
    const Point rightEdge{1480, g.tileY(0) + 60}, leftEdge{30, g.tileY(0) + 60};
    const std::vector<Case> cases{
        {"on the page of the press", {{"a", "b", "c", "d", "e"}},
         [](DragHarness& h) {
             h.press("a", slotPoint(0));
             h.moveTo(slotPoint(3, 60, 60));
             ASSERT_EQ(h.shown(0), (std::vector<std::string>{"b", "c", "d", "a", "e"}));
         },
         {"onCancelTileDrag(a)"}, "0.52 labelled"},
        {"over another page after a turn", {{"a", "b", "c"}, {"d", "e"}},
         [&](DragHarness& h) {
             h.press("a", slotPoint(0));
             h.moveTo(rightEdge);
             h.scheduler.advance(0.45);
             h.moveTo(slotPoint(1, 60, 60));
             ASSERT_EQ(h.shown(1), (std::vector<std::string>{"d", "e", "a"}));
         },
         {"onCancelTileDrag(a)", "onPageChanged(0)"}, "0.52 labelled"},
        {"on a boundary page made at the end", {{"a", "b", "c"}},
         [&](DragHarness& h) {
             h.press("a", slotPoint(0));
             h.moveTo(rightEdge);
             h.scheduler.advance(0.45);
             ASSERT_EQ(h.saved(), (LayoutText{{"a", "b", "c"}, {}}));
         },
         {"onRemoveBoundaryPage(1)", "onCancelTileDrag(a)"}, "0.52 labelled"},
        {"on a boundary page made in front", {{"a", "b", "c"}},
         [&](DragHarness& h) {
             h.press("b", slotPoint(1));
             h.moveTo(leftEdge);
             h.scheduler.advance(0.45);
             ASSERT_EQ(h.saved(), (LayoutText{{}, {"a", "b", "c"}}));
         },
         {"onRemoveBoundaryPage(0)", "onCancelTileDrag(b)"}, "0.52 labelled"},
        {"over a folder target", {{"a", "b", "F[x,y]"}},
         [](DragHarness& h) {
             h.press("a", slotPoint(0));
             h.moveTo(slotPoint(1, 0, 5));
             ASSERT_EQ(*h.session->dropTargetID(), h.id("b"));
         },
         {"onCancelTileDrag(a)"}, "0.52 labelled"},
        {"handed in from search", {{"a", "b", "c"}},
         [](DragHarness& h) {
             h.store->setSearchQuery("b");
             h.scheduler.runUntilIdle();
             h.session->searchResultDragged(h.item("b"), slotPoint(0), slotPoint(0, 8, 0));
             h.scheduler.runUntilIdle();
             ASSERT_TRUE(h.session->isTileDragging());
             h.moveTo(slotPoint(2, 60, 60));
             h.cancelHome = TileDragHome{0, 1, false};
         },
         {"onCancelTileDrag(b, handed in)"}, "0.52 labelled"},
        {"handed out of a folder", {{"a", "F[x,y]", "c"}},
         [](DragHarness& h) {
             h.session->setRootDragStartRequest(
                 RootDragStartRequest{Uuid::random(), h.id("c"), slotPoint(2), slotPoint(2, 20, 0), {}, 0});
             h.render(true);
             ASSERT_TRUE(h.session->followsHandedInPress());
             h.moveTo(slotPoint(0, 60, 60));
             h.cancelHome = TileDragHome{0, 1, true};  // back into the folder it came out of
         },
         {"onCancelTileDrag(c, handed in)"}, "0.18 fading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        DragHarness h(c.layout);
        c.carry(h);
        h.calls.clear();
        const Point at = *h.session->lastPoint();
        EXPECT_TRUE(h.session->cancelTileDrag());
        EXPECT_EQ(h.calls, c.calls);
        EXPECT_EQ(h.flights, Calls{c.flight});
        EXPECT_EQ(h.currentPage, 0) << "the view is back on the page the tile came from";
        EXPECT_FALSE(h.session->isCarryingTile());
        // The button goes up, or moves on: a cancelled carry is over.
        h.calls.clear();
        h.session->updateTileDrag(slotPoint(2, 60, 60));
        h.session->finishTileDrag(at);
        h.scheduler.advance(0.6);
        EXPECT_TRUE(h.calls.empty());
        EXPECT_FALSE(h.session->isCompletingExternalDrop());
        EXPECT_FALSE(h.overlayShown);
        EXPECT_EQ(h.saved(), c.layout) << "nothing moved";
        std::vector<std::string> tiles;  // a folder's tile shows its name only
        for (const auto& entry : c.layout[0]) tiles.push_back(entry.substr(0, entry.find('[')));
        EXPECT_EQ(h.shown(0), tiles);
        EXPECT_FALSE(h.session->cancelTileDrag()) << "nothing is carried any more";
    }
}

// A search result let go of before the grid took it up: the panel hears of it
// and no drag starts once the grid shows the pages.
TEST(ScriptedTileDrag, AHandInCancelledBeforeItStartsNeverStarts) {
    DragHarness h({{"a", "b", "c"}});
    h.store->setSearchQuery("b");
    h.scheduler.runUntilIdle();
    h.session->searchResultDragged(h.item("b"), slotPoint(0), slotPoint(0, 8, 0));
    EXPECT_TRUE(h.session->isCarryingTile());
    EXPECT_TRUE(h.session->cancelTileDrag());
    h.scheduler.runUntilIdle();
    EXPECT_EQ(h.calls, (Calls{"onBeginSearchDrag(b, 0)", "onCancelTileDrag(b, handed in)"}));
    EXPECT_FALSE(h.session->isTileDragging());
    EXPECT_TRUE(h.flights.empty());

    // A hand-out of a folder whose item is on no page yet waits; a cancel ends it.
    h.session->setRootDragStartRequest(
        RootDragStartRequest{Uuid::random(), Uuid::random(), slotPoint(2), slotPoint(2, 20, 0), {}, 0});
    h.render(true);
    EXPECT_TRUE(h.session->isCarryingTile());
    h.calls.clear();
    EXPECT_TRUE(h.session->cancelTileDrag());
    EXPECT_EQ(h.calls, Calls{"onCancelTileDrag(?, handed in)"});
    EXPECT_FALSE(h.session->isCarryingTile());
}

// Straight down into the upper half of the third row gives no slot on the page
// of the press; out to the next page and back at the left edge, a release that
// follows at once lands the tile under the pointer, not where the other page
// would have put it.
TEST(ScriptedTileDrag, AReleaseRightAfterARoundTripLandsUnderThePointer) {
    LayoutText layout{{}, {"p", "q", "r", "s", "t", "u"}};
    for (int i = 0; i < 20; ++i) layout[0].push_back("a" + std::to_string(i));
    DragHarness h(layout);
    const double upperHalfOfRow3 = g.tileY(14) - 37;
    h.press("a1", slotPoint(1));
    h.moveTo({g.tileX(1), upperHalfOfRow3});
    EXPECT_EQ(h.shown(0)[1], "a1") << "no slot yet: the row holds";
    h.moveTo({1480, upperHalfOfRow3});
    h.scheduler.advance(0.45);
    ASSERT_EQ(h.currentPage, 1);
    h.moveTo({30, upperHalfOfRow3});
    h.scheduler.advance(0.45);
    ASSERT_EQ(h.currentPage, 0);
    const Point between2And3{(g.tileX(15) + g.tileX(16)) / 2, upperHalfOfRow3};
    h.moveTo(between2And3);
    h.calls.clear();
    h.session->finishTileDrag(between2And3);
    EXPECT_EQ(h.calls, Calls{"onReorder(a1, 16)"});
    h.scheduler.advance(0.6);
    EXPECT_EQ(h.landings, Calls{"0/16"});
}
