// The folder overlay inside the composed launch panel: a click on a folder's
// tile opens it over a grid that blurs, shrinks and fades, Escape closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "App/PanelWindowFixture.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/ContentView/SearchTextField.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// The sample home's first page with its first slot turned into a folder of the next three applications.
struct PanelWithFolder : PanelWindowFixture {
    // A fresh id given to the folder item and set as parentID on its members.
    Uuid folderID = Uuid::random();
    std::vector<std::string> members;

    // The first three items become members with parentID set and sortIndex 0 to 2; the rest move
    // down by two, so item 3 gets 1 and item 4 gets 2, leaving sortIndex 0 to the folder, which
    // the first test expects at page 0, slot 0.
    PanelWithFolder() {
        auto& items = storage->pages.at(0).items;
        LaunchItem folder;
        folder.id = folderID;
        folder.kind = LaunchItemKind::folder;
        folder.displayName = "Utilities";
        folder.sortIndex = 0;
        for (int i = 0; i < 3; ++i) {
            items[i].parentID = folderID;
            items[i].sortIndex = i;
            members.push_back(items[i].displayName);
        }
        for (std::size_t i = 3; i < items.size(); ++i) items[i].sortIndex = std::int64_t(i) - 2;
        items.push_back(folder);
        // One second of virtual time plus a drain finishes the show; real Qt events then run until
        // the window is fully opaque.
        controller->show();
        scheduler.advance(1);
        scheduler.runUntilIdle();
        processEventsUntil([this] { return panel()->windowOpacity() >= 1; });
    }
    TilioForegroundLayer& layer() const { return *foreground(); }
    FolderOverlayView& overlay() const { return layer().folderOverlay(); }
    AppKitPagedGridNSView& grid() const { return *layer().grid(); }
    // Advances virtual time in frame steps until the morph reaches `progress` (from either side).
    void advanceUntil(const std::function<bool(double)>& reached) {
        // Capped at 200 frames, about 3.3 seconds of virtual time, so a morph that never reaches
        // the target ends the loop instead of hanging.
        for (int frame = 0; frame < 200 && !reached(overlay().progress()); ++frame) scheduler.advance(1.0 / 60);
    }
};

}  // namespace

TEST(FolderInPanel, AClickOnAFolderTileOpensItOverABlurredShrunkGridAndEscapeClosesIt) {
    PanelWithFolder f;
    ASSERT_EQ(f.layer().pages()[0][0].id, f.folderID);
    const QPoint tile = f.layer().tileRect(0).center().toPoint();
    QTest::mouseClick(f.layer().grid(), Qt::LeftButton, {}, tile);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->openFolderID(), f.folderID);

    // Stops partway, above 0.7 and asserted below 1, so the backdrop checks see a mid-morph state
    // rather than an end point.
    f.advanceUntil([](double p) { return p > 0.7; });
    const double p = f.overlay().progress();
    ASSERT_LT(p, 1);
    const auto effect = f.overlay().backdropEffect();
    // The effect must match the one computed from the opening direction and the current progress.
    EXPECT_EQ(effect, FolderBackdropEffect::at(true, p));
    EXPECT_GT(effect.gridBlurRadius, 0);
    EXPECT_EQ(f.grid().contentBlurRadius(), effect.gridBlurRadius);
    EXPECT_EQ(f.grid().layer().opacity(), effect.chromeOpacity);
    const QSizeF size = f.grid().size();
    const auto scale = AffineTransform::scaleAboutCenter(effect.gridScale, {size.width(), size.height()});
    EXPECT_EQ(f.grid().layer().transform(), scale) << "shrunk about the panel's centre";
    (void)f.panel()->grab();  // asks for the blurred pictures
    while (f.scheduler.runOneBackgroundTask()) f.scheduler.drainMainQueue();
    writeScreenshot(f.panel()->grab(), "folder-in-panel-opening");

    // Two more seconds completes the morph, where the grid's chrome has faded to nothing.
    f.scheduler.advance(2);
    EXPECT_DOUBLE_EQ(f.overlay().progress(), 1);
    EXPECT_NEAR(f.overlay().backdropEffect().chromeOpacity, 0, 1e-9);
    writeScreenshot(f.panel()->grab(), "folder-in-panel-open");

    // A click on a member launches it and closes the panel: checked end to end. Escape shrinks
    // the folder back into its tile and ends with the live grid and the search field.
    QTest::keyClick(&f.layer().searchField(), Qt::Key_Escape);
    // After 0.2 seconds the folder is still open; 0.3 more ends the close, and blur, opacity and
    // transform return to rest.
    f.scheduler.advance(0.2);
    EXPECT_EQ(f.store->openFolderID(), f.folderID) << "still shrinking";
    f.scheduler.advance(0.3);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->openFolderID(), std::nullopt);
    EXPECT_EQ(f.grid().contentBlurRadius(), 0);
    EXPECT_EQ(f.grid().layer().opacity(), 1);
    EXPECT_TRUE(f.grid().layer().transform().isIdentity());
    EXPECT_TRUE(f.panel()->isVisible());
}

TEST(FolderInPanel, AClickOutsideTheOpenFolderClosesItWithoutDismissingThePanel) {
    PanelWithFolder f;
    QTest::mouseClick(f.layer().grid(), Qt::LeftButton, {}, f.layer().tileRect(0).center().toPoint());
    f.scheduler.advance(2);
    ASSERT_EQ(f.store->openFolderID(), f.folderID);
    const auto g = f.overlay().geometry();
    // Centred across the panel and 40 below the folder's bottom edge: outside the folder but still
    // on the overlay.
    const QPoint below(int(g.panel.width / 2), int(g.origin().y + g.height() + 40));
    QTest::mouseClick(&f.overlay(), Qt::LeftButton, {}, below);
    f.scheduler.advance(0.5);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->openFolderID(), std::nullopt);
    EXPECT_TRUE(f.panel()->isVisible());
    // The outside click only closes the folder; nothing is launched.
    EXPECT_TRUE(f.launcher->opened.empty());
}

TEST(FolderInPanel, AMembersContextMenuRenamesItInPlace) {
    PanelWithFolder f;
    QTest::mouseClick(f.layer().grid(), Qt::LeftButton, {}, f.layer().tileRect(0).center().toPoint());
    f.scheduler.runUntilIdle();
    f.scheduler.advance(2);
    ASSERT_DOUBLE_EQ(f.overlay().progress(), 1);
    const LaunchItem first = f.store->children(f.folderID).front();
    const QPoint member = f.overlay().tileCenter(first.id)->toPoint();

    QStringList titles;
    // Queued before the menu opens, so it fires inside the menu's event loop, reads its items and
    // picks Rename with Return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) titles << action->text();
        for (QAction* action : menu->actions())
            if (action->text() == "Rename") menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, member, f.overlay().mapToGlobal(member));
    QApplication::sendEvent(&f.overlay(), &event);
    // Separators were left out of titles, so only action texts are compared.
    EXPECT_EQ(titles, (QStringList{"Open", "Show in Finder", "Rename", "Uninstall App..."}))
        << "no Hide inside a folder";

    auto* field = f.overlay().findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr) << "Rename opened a field over the member's label";
    // Selecting all first makes the typed text replace the old name instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, "Tools");
    QTest::keyClick(field, Qt::Key_Return);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->children(f.folderID).front().customDisplayName, std::optional<std::string>("Tools"));
    // Runs pending deferred deletions, so a field scheduled for deletion on commit is gone before
    // findChild looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.overlay().findChild<QLineEdit*>(), nullptr) << "the field went with the commit";
}
