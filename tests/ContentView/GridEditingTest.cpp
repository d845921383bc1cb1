/*
 * Drives the real paged grid view through editing gestures on virtual time: dropping a tile onto
 * an application, reordering by drag with a gap and a landing flight, dragging onto a full page,
 * and committing and sizing the inline rename field. GridHarness makes a ManualScheduler the main
 * scheduler, builds the grid with two pages (ten applications and a Tools folder, then two
 * applications), and logs each callback into `calls`. It answers onReorder by moving the item in
 * its own page model and configuring the grid again. Tests call mouseDown, mouseDragged and
 * mouseUp directly and advance the clock to sample animations.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/LayerWidget.hpp"
#include "Platform/Qt/TilePainter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/InlineRenameTextField.hpp"
#include "Views/ContentView/TileDragController.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {

// Each call gets a new random identifier, so two items with one name are still distinct; the url
// is built from the name.
LaunchItem makeItem(const std::string& name, LaunchItemKind kind = LaunchItemKind::application) {
    LaunchItem item;
    item.id = Uuid::random();
    item.kind = kind;
    item.displayName = name;
    item.url = "file:///Applications/" + name + ".app/";
    return item;
}

// The real grid on a 1512 × 982 page, its time virtual, its callbacks
// recorded and answered the way the panel answers them: the store's new
// order comes back as the next configuration.
struct GridHarness {
    // previousMain is initialised before the constructor body replaces the main scheduler, so the
    // destructor can put the earlier one back.
    ManualScheduler scheduler;
    Scheduler* previousMain = &Scheduler::main();
    // Held by pointer so the destructor can destroy the grid while this harness's scheduler is
    // still the main one.
    std::unique_ptr<AppKitPagedGridNSView> grid;
    // The harness's model of the store: configure() hands these pages to the grid, and the
    // callbacks edit them.
    std::vector<std::vector<LaunchItem>> pages;
    // Each recorded callback as "name arguments", compared whole in the tests.
    std::vector<std::string> calls;
    AppKitPagedGridNSView::Configuration configuration;

    GridHarness() {
        Scheduler::setMain(&scheduler);
        grid = std::make_unique<AppKitPagedGridNSView>(scheduler);
        // Pinned at one pixel per point, so drawing does not depend on the screen the test runs
        // on.
        grid->setBackingScaleOverride(1.0);
        grid->resize(1512, 982);
        grid->setStyleSheet("background: #27405f;");
        grid->setAutoFillBackground(true);
        std::vector<LaunchItem> first;
        const char* names[] = {"Atlas", "Beacon", "Cinder", "Dune", "Ember", "Fjord", "Grove", "Harbor", "Iris", "Juniper"};
        for (const char* name : names) first.push_back(makeItem(name));
        first.push_back(makeItem("Tools", LaunchItemKind::folder));
        pages = {first, {makeItem("Kestrel"), makeItem("Lumen")}};
        // Only page 0 is edited. The item is taken out and reinserted at `slot`, then the grid is
        // reconfigured synchronously, so the new order is already in place when mouseUp returns.
        grid->onReorder = [this](const Uuid& id, int slot) {
            calls.push_back("onReorder " + name(id) + " " + std::to_string(slot));
            auto& page = pages[0];
            auto it = std::find_if(page.begin(), page.end(), [&](auto& i) { return i.id == id; });
            LaunchItem moved = *it;
            page.erase(it);
            page.insert(page.begin() + slot, moved);
            configure();
        };
        // Recorded only; a test that needs the store's answer replaces this callback.
        grid->onDropRootItem = [this](const Uuid& id, const Uuid& target) {
            calls.push_back("onDropRootItem " + name(id) + " " + name(target));
        };
        grid->onMoveRootItem = [this](const Uuid& id, int page, int slot) {
            calls.push_back("onMoveRootItem " + name(id) + " " + std::to_string(page) + " " + std::to_string(slot));
        };
        grid->onRenameEnded = [this] { calls.push_back("onRenameEnded"); };
        grid->onRenameItem = [this](const Uuid& id, const std::string& text) {
            calls.push_back("onRenameItem " + name(id) + " " + text);
        };
        grid->show();
        // The first configuration is followed by runUntilIdle, so every test starts with the
        // initial work already settled.
        configure();
        scheduler.runUntilIdle();
    }
    // Releasing the grid first means anything it posts or cancels on the way out still reaches
    // this harness's scheduler.
    ~GridHarness() {
        grid.reset();
        Scheduler::setMain(previousMain);
    }
    // The configuration is kept as a member so a test can copy it and change single fields, as the
    // full-page test does with currentPage.
    void configure() {
        configuration.pages = pages;
        configuration.geometry = {7, 5, 1512, 982, 120.96, 220, 854};
        grid->configure(configuration);
    }
    // Returns "?" when no item on any page has the identifier.
    std::string name(const Uuid& id) const {
        for (const auto& page : pages)
            for (const auto& item : page)
                if (item.id == id) return item.displayName;
        return "?";
    }
    // Throws with the name, so a misspelt lookup fails the test instead of handing back a wrong
    // item.
    const LaunchItem& item(const std::string& itemName) const {
        for (const auto& page : pages)
            for (const auto& item : page)
                if (item.displayName == itemName) return item;
        throw std::runtime_error(itemName);
    }
    // A point on the shown page at slot `index`'s tile position, with optional offsets, in grid
    // coordinates.
    Point slot(int index, double dx = 0, double dy = 0) const { return {grid->tileX(index) + dx, grid->tileY(index) + dy}; }
    // Twelve equal steps, ending exactly on `to` when i reaches 12. The start point itself is not
    // sent again, so the drag passes through intermediate positions as a real pointer would.
    void moveTo(Point from, Point to) {
        for (int i = 1; i <= 12; ++i)
            grid->mouseDragged({from.x + (to.x - from.x) * i / 12, from.y + (to.y - from.y) * i / 12});
    }
    // Grabs the widget as drawn, saves it under `name` and returns it for pixel checks.
    QImage shot(const std::string& name) {
        QImage image = grid->grab().toImage();
        tilio::testing::writeScreenshot(image, name);
        return image;
    }
    // Reads the editing session's display order, so during a drag it reflects the gap and the
    // dragged item rather than the store's order.
    std::vector<std::string> shown(int page) {
        std::vector<std::string> names;
        for (const auto& id : grid->editing().session().displayOrder(page)) names.push_back(name(id));
        return names;
    }
};

// A tile's visual is either a plain layer or a hosting view with its own layer; an identifier with
// no tile record counts as not hidden.
bool isHidden(const AppKitPagedGridNSView& grid, const Uuid& id) {
    for (const auto& record : grid.tileRecords())
        if (record.item.id == id) {
            if (auto* layer = std::get_if<std::shared_ptr<Layer>>(&record.visual)) return (*layer)->isHidden();
            return std::get<std::shared_ptr<AppTileHostingView>>(record.visual)->layer()->isHidden();
        }
    return false;
}

// Returns null when the identifier has no tile record, which the caller checks before use.
std::shared_ptr<Layer> tileLayer(const AppKitPagedGridNSView& grid, const Uuid& id) {
    for (const auto& record : grid.tileRecords())
        if (record.item.id == id) {
            if (auto* layer = std::get_if<std::shared_ptr<Layer>>(&record.visual)) return *layer;
            return std::get<std::shared_ptr<AppTileHostingView>>(record.visual)->layer();
        }
    return nullptr;
}

}  // namespace

TEST(GridEditing, ADropOntoAnApplicationClosesUpThePageBehindIt) {
    GridHarness h;
    // Copies are taken before the drop, because the handler below replaces Cinder's entry and
    // erases Atlas's from the pages.
    const LaunchItem atlas = h.item("Atlas"), cinder = h.item("Cinder"), dune = h.item("Dune");
    // The panel's answer: a new folder in Cinder's place, Atlas gone from the page, one turn later.
    h.grid->onDropRootItem = [&](const Uuid& id, const Uuid& target) {
        h.calls.push_back("onDropRootItem " + h.name(id) + " " + h.name(target));
        auto& page = h.pages[0];
        std::erase_if(page, [&](const LaunchItem& item) { return item.id == id; });
        for (auto& item : page)
            if (item.id == target) item = makeItem("Folder", LaunchItemKind::folder);
        h.scheduler.post([&] { h.configure(); });
    };
    const Point press = h.slot(0);
    h.grid->mouseDown(press);
    // A one-point move after the press is enough to start the tile drag, as the next test asserts
    // with isTileDragging.
    h.grid->mouseDragged({press.x + 1, press.y});
    h.moveTo(press, h.slot(2));
    ASSERT_EQ(h.grid->editing().session().dropTargetID(), cinder.id);
    h.grid->mouseUp(h.slot(2));
    EXPECT_EQ(h.calls, std::vector<std::string>{"onDropRootItem Atlas Cinder"});
    // Running the posted configure applies the new page: Atlas gone and a folder in Cinder's
    // place, so the tiles after the gap compact.
    h.scheduler.runUntilIdle();

    // Dune slides from the fourth slot into the third on the reorder curve.
    const auto layer = tileLayer(*h.grid, dune.id);
    ASSERT_TRUE(layer);
    // pitch is the horizontal distance between neighbouring slots, so Dune's old position is end +
    // pitch.
    const double end = layer->position().x, pitch = h.grid->tileX(1) - h.grid->tileX(0);
    EXPECT_NEAR(layer->presentation().position.x, end + pitch, 1) << "it starts where it was";
    // After 0.26 s Dune must be off its start but already past the midpoint, as a curve that
    // starts fast gives.
    h.scheduler.advance(0.26);
    const double halfWay = layer->presentation().position.x;
    EXPECT_GT(halfWay, end + 1);
    EXPECT_LT(halfWay, end + pitch / 2) << "past half the way: the curve starts fast";
    h.shot("grid-drop-compaction-half-way");
    // By 0.56 s in total the slide has ended exactly on the model position.
    h.scheduler.advance(0.3);
    EXPECT_DOUBLE_EQ(layer->presentation().position.x, end);
    EXPECT_EQ(h.shown(0)[2], "Dune");
}

// During a drag the real tile is hidden and an overlay layer carries it. Hovering between tiles
// reorders the session's display order. Hovering over an application or folder sets the drop
// target. Releasing in a gap calls onReorder at once while a flight animates the overlay into the
// slot; the real tile reappears only when the flight ends.
TEST(GridEditing, ADragOpensAGapHoversTargetsAndFliesIntoItsSlot) {
    GridHarness h;
    const Point press = h.slot(0);
    h.grid->mouseDown(press);
    h.grid->mouseDragged({press.x + 1, press.y});
    ASSERT_TRUE(h.grid->isTileDragging());
    EXPECT_TRUE(isHidden(*h.grid, h.item("Atlas").id));
    ASSERT_TRUE(h.grid->editing().overlayLayer());

    // Between Dune and Ember, below the drop squares: the tiles make room.
    const Point gap = h.slot(3, 95, 60);
    h.moveTo(press, gap);
    EXPECT_EQ(h.shown(0)[3], "Atlas");
    h.scheduler.advance(0.6);
    h.shot("grid-drag-gap-mid-drag");

    // Over Fjord, an application: its drop-target mark at full progress.
    h.moveTo(gap, h.slot(5));
    EXPECT_EQ(*h.grid->editing().session().dropTargetID(), h.item("Fjord").id);
    h.scheduler.advance(1.0);
    h.shot("grid-drag-hovering-application");

    // Over the folder.
    h.moveTo(h.slot(5), h.slot(10));
    EXPECT_EQ(*h.grid->editing().session().dropTargetID(), h.item("Tools").id);
    h.scheduler.advance(0.5);
    h.shot("grid-drag-hovering-folder");

    // Back into the gap, release: the drop is with the panel at once, the flight shows it.
    h.moveTo(h.slot(10), h.slot(4, 20, 60));
    h.grid->mouseUp(h.slot(4, 20, 60));
    // The slot is 4 because the release point lies beyond slot 4's position, and the harness's
    // answer has already moved Atlas there in pages[0].
    EXPECT_EQ(h.calls, std::vector<std::string>{"onReorder Atlas 4"});
    EXPECT_EQ(h.pages[0][4].displayName, "Atlas");
    EXPECT_TRUE(h.grid->isCompletingExternalDrop());
    EXPECT_TRUE(isHidden(*h.grid, h.item("Atlas").id)) << "the real tile waits under the flying one";
    h.scheduler.advance(0.26);
    h.shot("grid-drop-flight-half-way");
    h.scheduler.advance(0.3);
    EXPECT_FALSE(h.grid->isCompletingExternalDrop());
    EXPECT_FALSE(isHidden(*h.grid, h.item("Atlas").id));
    EXPECT_FALSE(h.grid->editing().overlayLayer());
}

// With 35 items on page 0, dragging a tile from page 1 onto it pushes the last tile out. That tile
// must be hidden, not left drawn under another in slot 34.
TEST(GridEditing, AFullPageNeverDrawsTwoTilesInItsLastSlot) {
    GridHarness h;
    h.pages[0].clear();
    for (int i = 0; i < 35; ++i) h.pages[0].push_back(makeItem("App" + std::to_string(i)));
    h.configure();
    h.scheduler.runUntilIdle();
    h.grid->setFocus();
    // From the second page onto the full first one.
    h.grid->configure([&] {
        auto c = h.configuration;
        c.currentPage = 1;
        return c;
    }());
    const Point press = h.slot(0);
    h.grid->mouseDown(press);
    h.grid->mouseDragged({press.x + 1, press.y});
    // Holding near the left edge for 0.5 s turns to page 0 mid-drag, as the assertion requires.
    h.moveTo(press, {30, press.y + 60});
    h.scheduler.advance(0.5);
    ASSERT_EQ(h.grid->currentPage(), 0);
    // Near the bottom-right corner the gap opens at the last slot, so the item already at index 34
    // is the one pushed out.
    h.moveTo({30, press.y + 60}, {1380, 930});
    EXPECT_TRUE(isHidden(*h.grid, h.pages[0][34].id)) << "the tile pushed out of view is hidden, not drawn over";
    EXPECT_FALSE(isHidden(*h.grid, h.pages[0][33].id));
    // No mouseUp is sent, so the session's drag state is reset directly before the harness is
    // destroyed.
    h.grid->editing().session().resetTileDragState();
}

TEST(GridEditing, RenameFieldCommitsOnAPressOutsideAndReportsEndThenName) {
    GridHarness h;
    // The window must be active for the rename field to take keyboard focus and for the typed keys
    // to reach it.
    h.grid->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.grid.get()));
    h.grid->editing().beginInlineRename(h.item("Cinder"));
    // Work the rename posts to the main queue runs here, before focus and selection are checked.
    h.scheduler.drainMainQueue();
    auto* field = h.grid->editing().renameField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasFocus());
    // The whole name starts selected, so typing "Cinders " replaces it instead of appending.
    EXPECT_EQ(field->selectedText(), "Cinder");
    QTest::keyClicks(field, "Cinders ");
    field->setCursorPosition(4);
    h.shot("grid-rename-field-with-caret");
    // A press on empty space commits the rename: onRenameEnded comes first, then onRenameItem. The
    // trailing typed space does not appear in the committed "Cinders", and the field is removed.
    h.grid->mouseDown({700, 950});  // empty space
    EXPECT_EQ(h.calls, (std::vector<std::string>{"onRenameEnded", "onRenameItem Cinder Cinders"}));
    EXPECT_FALSE(h.grid->editing().renameField());
}

// The rename field is as wide as the name it edits needs (at least 92 points,
// at most the tile's width less 18), centred under the icon.
TEST(GridEditing, TheRenameFieldHasTheEditorsWidth) {
    // The two added items take slots 11 and 12 on page 0, after the eleven items already there.
    // "3D Sculptor" falls between the bounds, "Iris" is raised to the 92-point minimum, and the
    // long name is capped at tileWidth - 18.
    GridHarness h;
    h.pages[0].push_back(makeItem("3D Sculptor"));
    h.pages[0].push_back(makeItem("Personal Budget Planner Deluxe Edition"));
    h.configure();
    h.scheduler.runUntilIdle();
    const AppTileMetrics m = h.grid->tileMetrics();
    // The name's measured width and 12 points of padding on each side.
    const double sculptor = std::ceil(TilePainter::textWidth("3D Sculptor", m.labelFontSize)) + 24;
    ASSERT_GT(sculptor, 92);
    const struct {
        const char* name;
        double width;
    } cases[] = {{"3D Sculptor", sculptor}, {"Iris", 92}, {"Personal Budget Planner Deluxe Edition", m.tileWidth - 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.grid->editing().beginInlineRename(h.item(c.name));
        auto* field = h.grid->editing().renameField();
        ASSERT_TRUE(field);
        EXPECT_NEAR(field->geometry().width(), c.width, 1);
        int slot = 0;
        while (h.pages[0][slot].displayName != c.name) ++slot;
        EXPECT_NEAR(field->geometry().center().x(), h.grid->tileX(slot), 2);
        // Each rename is finished before the next begins, so only one field exists when it is
        // measured.
        h.grid->editing().finishInlineRename();
    }
}

// Configured again as it stands, the grid leaves the picture a panel keeps of it.
TEST(GridEditing, ConfiguredAgainUnchangedTheGridKeepsThePictureHeldOfIt) {
    // A hosting LayerWidget that keeps its picture at rest is given the grid as its child. A scale
    // transform applied without actions, followed by a grab, makes it hold a picture. The grid is
    // then reconfigured unchanged, and the picture must survive.
    GridHarness h;
    LayerWidget hosting;
    hosting.resize(1512, 982);
    hosting.setKeepsPictureAtRest(true);
    h.grid->setParent(&hosting);
    hosting.show();
    LayerTransaction::withoutActions(
        [&] { hosting.layer().setTransform(AffineTransform::scaleAboutCenter(1.02, {756, 491})); });
    (void)hosting.grab();
    ASSERT_TRUE(hosting.hasPicture());
    h.configure();
    h.scheduler.runUntilIdle();
    EXPECT_TRUE(hosting.hasPicture());
    // hosting is destroyed before h, and a Qt parent deletes its children, so the grid is detached
    // first to stay owned only by the harness.
    h.grid->setParent(nullptr);  // the harness owns it
}
