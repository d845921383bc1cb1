// Clicks and keys sent to the panel's window, as the window system sends
// them: the focus, the event monitors and the grid see them in that order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "App/RecordingMenuPresenter.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Stores/LayoutText.hpp"
#include "Stores/TilioStore.hpp"
#include "ShownPanel.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/ContentView/InlineRenameTextField.hpp"
#include "Views/ContentView/PageDots.hpp"
#include "Views/ContentView/SettingsButton.hpp"
#include "Views/ContentView/TileDragController.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Makes a folder of the first page's first two items; it takes the first slot.
Uuid makeFolder(ShownPanel& f) {
    // Takes the first page by value, so the two ids read on the next line are the ones from before
    // the drop rearranges the page.
    const auto page = f.layer().pages()[0];
    // Drops the second tile onto the first. The check below expects the folder this makes to stand
    // in slot 0.
    f.store->dropRootItem(page[1].id, page[0].id);
    // Lets the panel's queue run, so the layer shows the new arrangement before its pages are
    // read.
    f.scheduler.runUntilIdle();
    // This is an EXPECT and not an ASSERT because the function returns a value: when the check
    // fails, whatever stands in slot 0 is still returned.
    EXPECT_EQ(f.layer().pages()[0][0].kind, LaunchItemKind::folder);
    return f.layer().pages()[0][0].id;
}

// Gives the point 35% of the way down the tile, on its centre column, so the press lands on the
// icon above the label. For example, a tile with top 20 and height 100 gives y = 55.
QPoint tileIcon(ShownPanel& f, int slot) {
    const QRectF tile = f.layer().tileRect(slot);
    return f.inWindow(f.layer(), QPointF(tile.center().x(), tile.top() + tile.height() * 0.35));
}

// A point of the grid between the left edge and the first column: no tile there.
QPoint emptyGridSpace(ShownPanel& f) {
    // The point is 12 units in from the layer's right edge, halfway down. For example, a layer 800
    // wide and 600 high gives (788, 300) in layer coordinates, which inWindow then maps into the
    // window.
    return f.inWindow(f.layer(), QPointF(f.layer().width() - 12, f.layer().height() * 0.5));
}

// Starts renaming the first page's second tile, as its menu's "Rename" does, and types a new name.
LaunchItem renameGridTile(ShownPanel& f) {
    // The item is copied before its name changes. Callers look it up again by its old displayName.
    const LaunchItem renamed = f.layer().pages()[0][1];
    TileDragController& editing = f.layer().grid()->editing();
    // Calls the controller directly instead of going through the tile's menu. runUntilIdle then
    // lets the field be created and take focus before the checks.
    editing.beginInlineRename(renamed);
    f.scheduler.runUntilIdle();
    EXPECT_NE(editing.renameField(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), editing.renameField()) << "the field takes the keys, its name selected";
    // Typing goes through the window, so it reaches the field only if the focus check above holds.
    f.typeIntoWindow("Quill Pro");
    return renamed;
}

// Runs `act`; true when a menu came up meanwhile (it is closed again).
bool bringsAMenu(const std::function<void()>& act) {
    // Captured by reference in the timer. processEvents below runs the timer before this function
    // returns, while this local still exists.
    bool menuShown = false;
    // The zero-delay timer is queued before `act` runs. If `act` opens a menu in a nested loop,
    // the timer fires inside that loop and closes the menu. If no menu opens, processEvents fires
    // the timer afterwards and it finds no popup.
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    act();
    QCoreApplication::processEvents();
    return menuShown;
}

// Opens the folder in the first slot (a folder of the page's first three items) and
// renames `member` from its own menu, as a right-click and "Rename" do.
InlineRenameTextField* renameFolderMember(ShownPanel& f, int member) {
    // makeFolder puts a folder of two items in slot 0. The drop below adds the tile now standing
    // in slot 1, which makes a folder of three.
    const Uuid folder = makeFolder(f);
    f.store->dropRootItem(f.layer().pages()[0][1].id, folder);
    f.scheduler.runUntilIdle();
    f.click(tileIcon(f, 0));
    // Gives the folder's opening time to finish, so its progress reads 1 and the members' tile
    // centres are final.
    f.scheduler.advance(1.5);
    FolderOverlayView& overlay = f.layer().folderOverlay();
    EXPECT_EQ(overlay.progress(), 1);
    // at() throws if `member` is not below the folder's member count, so callers pass 0 to 2.
    const LaunchItem item = f.store->children(folder).at(member);
    // Queued before the right-click. It runs inside the member's context menu, makes "Rename" the
    // active action and presses Return on it. If no QMenu is up, it does nothing, and the field
    // check below fails.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions())
            if (action->text() == "Rename") menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The right press on the member's centre is what brings up the menu the timer acts on.
    f.click(f.inWindow(overlay, *overlay.tileCenter(item.id)), Qt::RightButton);
    // The window manager hands the keys back to the panel once the menu is gone.
    f.panel()->activateWindow();
    // Waits until the panel is the active window again. Until then, typed keys would not reach the
    // rename field.
    processEventsUntil([&] { return QApplication::activeWindow() == f.panel(); });
    f.scheduler.runUntilIdle();
    // Returns nullptr when no field appeared. Callers ASSERT on the result before they use it.
    auto* field = overlay.findChild<InlineRenameTextField*>();
    EXPECT_NE(field, nullptr) << "Rename opened a field over the member's label";
    return field;
}

// Counts the pixels of a rectangle whose three channels are all at least `level`.
int brightPixels(const QImage& image, QRect area, int level) {
    int count = 0;
    // Clips the area to the image, so pixelColor never reads outside it. QRect bottom() and
    // right() are inclusive, hence the <= bounds.
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts a pixel only when all three channels reach the level. With level 235, (240,
            // 240, 240) counts and (240, 240, 200) does not.
            count += c.red() >= level && c.green() >= level && c.blue() >= level;
        }
    return count;
}

}  // namespace

// A user clicks somewhere in the panel, then types and presses Return.
TEST(PanelClicks, TheSearchFieldKeepsTheKeysAfterEveryClick) {
    struct Case {
        const char* what;
        std::function<void(ShownPanel&)> click;
    } const cases[] = {
        {"a page dot",
         [](ShownPanel& f) {
             PageDots& dots = f.layer().pageDots();
             // Clicks eight units right of the dots' centre, which the case expects to be the
             // second page's dot.
             f.click(f.inWindow(dots, QPointF(dots.width() / 2 + 8, dots.height() / 2)));
             EXPECT_EQ(f.layer().currentPage(), 1);
         }},
        {"a swipe over empty grid space",
         [](ShownPanel& f) {
             const QPoint from = emptyGridSpace(f);
             // Starts at the right-edge point with no tile and drags 300 units left. The following
             // advance lets the page turn settle.
             f.drag(from, from - QPoint(300, 0));
             f.scheduler.advance(1);
             EXPECT_EQ(f.layer().currentPage(), 1);
         }},
        {"a folder, which opens",
         [](ShownPanel& f) {
             const Uuid folder = makeFolder(f);
             f.click(tileIcon(f, 0));
             f.scheduler.advance(1);
             EXPECT_EQ(f.store->openFolderID(), folder);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPanel f;
        c.click(f);
        // Each case must leave the focus in the search field. Otherwise the typing below would not
        // search.
        EXPECT_EQ(QApplication::focusWidget(), &f.field()) << "the click took the keys from the search field";
        f.typeIntoWindow("quill");
        f.scheduler.advance(1);
        EXPECT_EQ(f.store->searchQuery(), "quill");
        // Covers the folder case: starting a search closes the folder opened by the click.
        EXPECT_EQ(f.store->openFolderID(), std::nullopt) << "typing closes an open folder";
        f.keyIntoWindow(Qt::Key_Return);
        EXPECT_EQ(f.launcher->opened.size(), 1u) << "Return opens the best result";
        // Guards the read of opened[0], so an empty list fails only the count check above.
        if (!f.launcher->opened.empty()) {
            EXPECT_NE(f.launcher->opened[0].string().find("Quill.app"), std::string::npos);
        }
    }
}

// A press outside an open rename field ends the rename with the typed name,
// and does nothing else: no launch, no dismissal, no menu.
TEST(PanelClicks, APressOutsideTheRenameFieldOnlyCommits) {
    struct Case {
        const char* what;
        std::function<void(ShownPanel&)> act;
    } const cases[] = {
        {"a click on empty space", [](ShownPanel& f) { f.click(emptyGridSpace(f)); }},
        {"a click on another tile", [](ShownPanel& f) { f.click(tileIcon(f, 3)); }},
        {"a right-click on another tile", [](ShownPanel& f) { f.click(tileIcon(f, 3), Qt::RightButton); }},
        {"the panel hiding", [](ShownPanel& f) { f.controller->hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPanel f;
        const LaunchItem renamed = renameGridTile(f);
        TileDragController& editing = f.layer().grid()->editing();
        // The action runs inside bringsAMenu, so any popup it raises is caught and closed before
        // the checks.
        const bool menuShown = bringsAMenu([&] { c.act(f); });
        // Gives the commit, and anything the press starts, half a second to run.
        f.scheduler.advance(0.5);

        // Looked up by the name from before the rename, because the stored item keeps its original
        // displayName and gains customDisplayName.
        const auto stored = f.storedItem(renamed.displayName);
        EXPECT_EQ(stored.customDisplayName, std::optional<std::string>("Quill Pro")) << "the typed name is kept";
        EXPECT_FALSE(menuShown);
        EXPECT_TRUE(f.launcher->opened.empty()) << "the press launched the tile under it";
        // If the panel has left the foreground, the focus and visibility checks would say nothing
        // more, so the case stops here.
        if (!f.foreground()) {
            ADD_FAILURE() << "the panel was released";
            continue;
        }
        EXPECT_EQ(editing.renameField(), nullptr);
        // Hiding the panel is expected to commit the rename too. The panel is then not visible and
        // the search field has no focus, so that case skips both checks.
        if (std::string(c.what) != "the panel hiding") {
            EXPECT_TRUE(f.panel()->isVisible()) << "the press closed the panel";
            EXPECT_EQ(QApplication::focusWidget(), &f.field()) << "the keys go back to the search field";
        }
    }
}

// A press in the window outside the grid, left or right, ends the rename with the typed name
// and then does what it does without one: a right press brings no menu there.
TEST(PanelClicks, APressOutsideTheGridCommitsTheRenameAndGoesOn) {
    const auto dot = [](ShownPanel& f) {
        PageDots& dots = f.layer().pageDots();
        return f.inWindow(dots, QPointF(dots.width() / 2 + 8, dots.height() / 2));
    };
    const auto searchField = [](ShownPanel& f) {
        return f.inWindow(f.field(), QPointF(f.field().width() / 2.0, f.field().height() / 2.0));
    };
    // Presses the gear with `button`; true when the settings menu opened.
    const auto pressGear = [](ShownPanel& f, Qt::MouseButton button) {
        // Installs a recording presenter, so the settings menu is counted in `shown` instead of
        // being put on screen. Exactly one showing counts as opened.
        auto presenter = std::make_shared<RecordingMenuPresenter>();
        f.layer().setMenuPresenter(presenter);
        f.scheduler.runUntilIdle();
        QWidget& gear = f.layer().settingsButton();
        f.click(f.inWindow(gear, QPointF(gear.width() / 2.0, gear.height() / 2.0)), button);
        return presenter->shown.size() == 1;
    };
    // Used by the search field cases: a left or right press there must leave the keys in the
    // field, and typing must start a search.
    const auto typingSearches = [](ShownPanel& f) {
        EXPECT_EQ(QApplication::focusWidget(), &f.field()) << "the keys did not go to the search field";
        f.typeIntoWindow("quill");
        EXPECT_EQ(f.store->searchQuery(), "quill");
    };
    struct Case {
        const char* what;
        std::function<void(ShownPanel&)> press;
        std::function<void(ShownPanel&)> check;
    } const cases[] = {
        {"a page dot",
         [&](ShownPanel& f) {
             f.click(dot(f));
             f.scheduler.advance(1);
         },
         [](ShownPanel& f) { EXPECT_EQ(f.layer().currentPage(), 1) << "the page did not turn"; }},
        {"a right press on a page dot",
         [&](ShownPanel& f) {
             f.click(dot(f), Qt::RightButton);
             f.scheduler.advance(1);
         },
         [](ShownPanel& f) { EXPECT_EQ(f.layer().currentPage(), 0) << "a right press turned the page"; }},
        {"the settings button",
         [&](ShownPanel& f) { EXPECT_TRUE(pressGear(f, Qt::LeftButton)) << "the settings menu did not open"; },
         [](ShownPanel&) {}},
        {"a right press on the settings button",
         [&](ShownPanel& f) { EXPECT_FALSE(pressGear(f, Qt::RightButton)) << "a right press opened the settings menu"; },
         [](ShownPanel&) {}},
        {"the search field", [&](ShownPanel& f) { f.click(searchField(f)); }, typingSearches},
        {"a right press on the search field", [&](ShownPanel& f) { f.click(searchField(f), Qt::RightButton); },
         typingSearches},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPanel f;
        const LaunchItem renamed = renameGridTile(f);
        TileDragController& editing = f.layer().grid()->editing();
        // No real popup may open in any case. The gear's menu goes to the recording presenter, so
        // bringsAMenu does not see it.
        EXPECT_FALSE(bringsAMenu([&] { c.press(f); }));
        EXPECT_EQ(f.storedItem(renamed.displayName).customDisplayName, std::optional<std::string>("Quill Pro"));
        // Whatever was pressed, the rename field is gone once the press has committed it.
        EXPECT_EQ(editing.renameField(), nullptr);
        EXPECT_TRUE(f.launcher->opened.empty()) << "the press launched a tile";
        c.check(f);
        EXPECT_TRUE(f.panel()->isVisible());
    }
}

// Inside an open folder a press beside the rename field ends the rename with the
// typed name: on the folder's panel it does nothing else, outside it then closes the folder.
TEST(PanelClicks, APressBesideAFolderMembersRenameFieldCommits) {
    struct Case {
        const char* what;
        Qt::MouseButton button;
        std::function<QPoint(ShownPanel&)> where;
        bool folderStaysOpen;
    } const cases[] = {
        {"a click on the panel's empty space", Qt::LeftButton,
         [](ShownPanel& f) {
             const auto g = f.layer().folderOverlay().geometry();
             // Takes the folder panel's horizontal centre, 20 units above its bottom edge: inside
             // the panel, below the members.
             return f.inWindow(f.layer(), QPointF(g.origin().x + g.width() / 2, g.origin().y + g.height() - 20));
         },
         true},
        {"a click on another member", Qt::LeftButton,
         [](ShownPanel& f) {
             const auto& overlay = f.layer().folderOverlay();
             // Member 2 is the third member, a different one from member 1 being renamed.
             // Dereferencing assumes the overlay has a centre for it.
             return f.inWindow(overlay, *overlay.tileCenter(f.store->children(*f.store->openFolderID()).at(2).id));
         },
         true},
        {"a right-click on another member", Qt::RightButton,
         [](ShownPanel& f) {
             const auto& overlay = f.layer().folderOverlay();
             return f.inWindow(overlay, *overlay.tileCenter(f.store->children(*f.store->openFolderID()).at(2).id));
         },
         true},
        {"a click outside the panel", Qt::LeftButton,
         [](ShownPanel& f) {
             const auto g = f.layer().folderOverlay().geometry();
             // Takes a point 40 units below the folder panel's bottom edge. Its x is half the
             // panel's width, without adding the panel's origin.
             return f.inWindow(f.layer(), QPointF(g.width() / 2, g.origin().y + g.height() + 40));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPanel f;
        InlineRenameTextField* field = renameFolderMember(f, 1);
        ASSERT_NE(field, nullptr);
        const Uuid folder = *f.store->openFolderID();
        // Ids outlast renames, so the member is found again below by id, not by name.
        const Uuid member = f.store->children(folder).at(1).id;
        ASSERT_EQ(QApplication::focusWidget(), field) << "the field takes the keys, its name selected";
        f.typeIntoWindow("Quill Pro");
        // Presses with the case's button and records whether any menu came up. The advance after
        // it lets the folder close, or stay open, and lets the commit finish.
        const bool menuShown = bringsAMenu([&] { f.click(c.where(f), c.button); });
        f.scheduler.advance(1);

        const auto items = f.store->items();
        const auto stored =
            std::find_if(items.begin(), items.end(), [&](const LaunchItem& item) { return item.id == member; });
        ASSERT_NE(stored, items.end());
        EXPECT_EQ(stored->customDisplayName, std::optional<std::string>("Quill Pro")) << "the typed name is lost";
        EXPECT_FALSE(menuShown);
        EXPECT_TRUE(f.launcher->opened.empty()) << "the press launched the member under it";
        if (!f.foreground()) {
            ADD_FAILURE() << "the panel was released";
            continue;
        }
        EXPECT_EQ(f.layer().folderOverlay().findChild<InlineRenameTextField*>(), nullptr);
        EXPECT_TRUE(f.panel()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), &f.field()) << "the keys go back to the search field";
        // Only a press outside the folder's panel closes the folder. Presses on the panel leave it
        // open.
        EXPECT_EQ(f.store->openFolderID(), c.folderStaysOpen ? std::optional(folder) : std::nullopt);
        if (c.folderStaysOpen && std::string(c.what) == "a click on the panel's empty space")
            writeScreenshot(f.panel()->grab(), "panel-folder-rename-committed-by-a-click");
    }
}

// The old name is not drawn under the field: the tile shows its icon alone.
TEST(PanelClicks, ARenamedTileShowsNoLabelUnderItsField) {
    ShownPanel f;
    const LaunchItem item = f.layer().pages()[0][1];
    const QRectF tile = f.layer().tileRect(1);
    AppTile look;
    look.item = item;
    look.metrics = f.layer().grid()->tileMetrics();
    // The label strip to watch is labelHitWidth wide, centred on the rename editor's frame and as
    // tall as that frame, starting at the frame's top.
    const Rect field = look.renameEditorFrame(qt::fromQt(tile));
    const double text = look.labelHitWidth();
    const QRect labelLine(f.inWindow(f.layer(), QPointF(field.midX() - text / 2, field.minY())),
                          QSize(int(text), int(field.height())));
    // grab() images are in device pixels, so the strip is scaled by the ratio. int() drops any
    // fractional part, so a ratio of 1.5 becomes 1.
    const int dpr = int(f.panel()->devicePixelRatioF());
    auto labelPixels = [&] {
        const QImage shot = f.panel()->grab().toImage();
        // A label counts as drawn when more than 10 pixels in the strip have all channels at 235
        // or above.
        return brightPixels(shot, QRect(labelLine.topLeft() * dpr, labelLine.size() * dpr), 235);
    };
    ASSERT_GT(labelPixels(), 10) << "the label is drawn before the rename";

    TileDragController& editing = f.layer().grid()->editing();
    editing.beginInlineRename(item);
    f.scheduler.runUntilIdle();
    InlineRenameTextField* input = editing.renameField();
    ASSERT_NE(input, nullptr);
    EXPECT_NEAR(input->width(), look.renameEditorWidth(), 1) << "the field is the editor's width, not the tile's";
    writeScreenshot(f.panel()->grab(), "panel-grid-rename-in-progress");
    // Hides the field so the grab shows only what the tile draws beneath it. The field is shown
    // and focused again before Escape is sent.
    input->hide();  // what is under the field
    writeScreenshot(f.panel()->grab(), "panel-grid-rename-under-the-field");
    EXPECT_EQ(labelPixels(), 0) << "the old name shows under the field";
    input->show();
    input->setFocus();
    // Escape in the focused field ends the rename. The tile's label must then be drawn again.
    f.keyIntoWindow(Qt::Key_Escape);
    EXPECT_GT(labelPixels(), 10) << "the label returns when the rename ends";
}

// The lifted tile is drawn without its name (so none overlaps a drop target's),
// and a lifted folder keeps its mini icons.
TEST(PanelClicks, ALiftedTileHasNoLabelAndAFolderKeepsItsIcons) {
    ShownPanel f;
    makeFolder(f);
    const AppTileMetrics m = f.layer().grid()->tileMetrics();
    AppTile look;
    look.metrics = m;
    struct Looks {
        int opaqueIconPixels = 0;
        int labelPixels = 0;
    };
    auto overlayLooks = [&] {
        const auto& overlay = f.layer().grid()->editing().overlayLayer();
        EXPECT_TRUE(overlay);
        if (!overlay) return Looks{};
        const QImage picture = QtImage::wrap(overlay->contents());
        // s is image pixels per tile unit, so pixel (x, y) maps to tile point (x / s, y / s).
        const double s = picture.width() / m.tileWidth;
        // Icon and label are stacked with a gap of 5 and centred in the tile's height. For
        // example, with height 120, icon 64 and label 16, iconTop = 60 - 42.5 = 17.5, and label
        // rows start at 17.5 + 64 + 2 = 83.5.
        const double iconTop = m.tileHeight / 2 - (m.iconSize + 5 + look.labelHeight()) / 2;
        const double iconLeft = (m.tileWidth - m.iconSize) / 2;
        Looks looks;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int alpha = qAlpha(picture.pixel(x, y));
                const double py = y / s, px = x / s;
                // Any pixel that is not fully transparent below the icon counts as label. Inside
                // the icon's square, only pixels with alpha 250 or more count.
                if (py >= iconTop + m.iconSize + 2) looks.labelPixels += alpha > 0;
                else if (py >= iconTop && px >= iconLeft && px < iconLeft + m.iconSize) looks.opaqueIconPixels += alpha >= 250;
            }
        return looks;
    };

    const QPoint folder = tileIcon(f, 0);
    QTest::mousePress(f.window(), Qt::LeftButton, {}, folder);
    // Eight moves of 12 units right and 30 down from the folder's icon lift the folder, and the
    // short advance lets the overlay be drawn.
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(f.window(), folder + QPoint(12 * i, 30));
    f.scheduler.advance(0.2);
    const Looks folderLooks = overlayLooks();
    EXPECT_GT(folderLooks.opaqueIconPixels, 200) << "the dragged folder is an empty glass square";
    EXPECT_EQ(folderLooks.labelPixels, 0) << "the dragged folder keeps its name";
    writeScreenshot(f.panel()->grab(), "panel-folder-mid-drag");
    // Releases at the press point, and the advance lets the folder settle before the second lift.
    QTest::mouseRelease(f.window(), Qt::LeftButton, {}, folder);
    f.scheduler.advance(1);

    // An application lifted and held over another one, which becomes a drop target.
    const QPoint from = tileIcon(f, 2), over = tileIcon(f, 3);
    QTest::mousePress(f.window(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(f.window(), from + (over - from) * i / 10);
    // The first wait lets the lifted tile settle over the other tile. The one-unit move and the
    // second wait then let that tile light as a drop target.
    f.scheduler.advance(0.6);
    QTest::mouseMove(f.window(), over + QPoint(1, 0));
    f.scheduler.advance(0.6);
    EXPECT_EQ(overlayLooks().labelPixels, 0) << "the dragged tile's name overlaps the target's";
    writeScreenshot(f.panel()->grab(), "panel-tile-over-drop-target");
    QTest::mouseRelease(f.window(), Qt::LeftButton, {}, from);
    f.scheduler.advance(1);
}

TEST(PanelClicks, ScreenshotOfAScrolledFolder) {
    ShownPanel f;
    const Uuid folder = makeFolder(f);
    for (int i = 0; i < 33; ++i) {
        // Each drop takes the tile now in slot 1, which the previous drop left to the next tile.
        // 33 drops onto a folder of two give 35 members.
        f.store->dropRootItem(f.layer().pages()[0][1].id, folder);
        f.scheduler.runUntilIdle();
    }
    ASSERT_EQ(f.store->children(folder).size(), 35u);
    f.click(tileIcon(f, 0));
    f.scheduler.advance(1.5);
    FolderOverlayView& overlay = f.layer().folderOverlay();
    // Asks for an offset of 80. The check only needs some scroll to have taken effect, not that
    // exact value.
    overlay.setScrollOffset(80);
    f.scheduler.runUntilIdle();
    EXPECT_GT(overlay.scrollOffset(), 0) << "the folder of 35 scrolls";
    writeScreenshot(f.panel()->grab(), "panel-folder-scrolled-scroll-bar");
}

// A search result pressed and dragged: only the user's own arrangement takes it
// onto a page, where it follows the pointer and stays where it is released. Under
// a sorted order no tile follows the pointer, so nothing moves in the arrangement.
TEST(PanelClicks, ASearchResultDraggedMovesOnlyTheUsersOwnArrangement) {
    struct Case {
        const char* order;
        TilioLaunchSort sort;
        bool placed;
    } const cases[] = {
        {"Name", TilioLaunchSort::alphabetical, false},
        {"Most Used", TilioLaunchSort::mostUsed, false},
        {"Default", TilioLaunchSort::defaultOrder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        ShownPanel f;
        // Switches the order before searching. Only the default order lets a result be placed on a
        // page.
        f.layer().selectLaunchSort(c.sort);
        f.scheduler.runUntilIdle();
        f.typeIntoWindow("quill");
        ASSERT_FALSE(f.layer().pages().empty());
        const LaunchItem result = f.layer().pages()[0][0];
        const std::vector<LaunchPage> saved = f.storage->pages;
        const std::vector<LaunchPage> held = f.store->pages();
        // The held page must not already show the result in slot 2. Otherwise the placed check
        // below would pass without the drag doing anything.
        ASSERT_NE(describe(held)[0][2], result.displayName);

        // Down out of the drop squares, then along under them to between the third and
        // the fourth slot; the panel's queue runs between the movements as it does
        // between real ones.
        const QRectF third = f.layer().tileRect(2), fourth = f.layer().tileRect(3);
        const QPoint from = tileIcon(f, 0);
        // The path goes straight down to 3 units below the third tile's bottom, then across to
        // halfway between the third and fourth tile centres, keeping below the drop squares.
        const QPoint below(from.x(), f.inWindow(f.layer(), third.bottomLeft() + QPointF(0, 3)).y());
        const QPoint to(f.inWindow(f.layer(), (third.center() + fourth.center()) / 2).x(), below.y());
        QTest::mousePress(f.window(), Qt::LeftButton, {}, from);
        for (const auto& [start, end] : {std::pair(from, below), std::pair(below, to)})
            for (int i = 1; i <= 8; ++i) {
                QTest::mouseMove(f.window(), start + (end - start) * i / 8);
                // Runs the panel's queue after every movement, as it runs between real pointer
                // events.
                f.scheduler.runUntilIdle();
            }
        QTest::mouseRelease(f.window(), Qt::LeftButton, {}, to);
        f.scheduler.advance(1);

        EXPECT_TRUE(f.launcher->opened.empty());
        if (c.placed) {
            // Placing the result clears the search, and the result ends up in slot 2 of the first
            // page.
            EXPECT_EQ(f.store->searchQuery(), "");
            const PageText first = describe(f.store->pages())[0];
            ASSERT_GT(first.size(), 2u);
            EXPECT_EQ(first[2], result.displayName) << "the result lands where it was released";
            EXPECT_EQ(describe(f.storage->pages), describe(f.store->pages())) << "and is saved there";
        } else {
            EXPECT_EQ(describe(f.storage->pages), describe(saved)) << "the saved arrangement changed";
            // Under a sorted order, neither the saved nor the held arrangement may differ from
            // before the drag.
            EXPECT_TRUE(f.storage->pages == saved && f.store->pages() == held) << "the arrangement changed";
            EXPECT_EQ(f.store->searchQuery(), "quill") << "the search stays";
            ASSERT_FALSE(f.layer().pages().empty());
            EXPECT_EQ(f.layer().pages()[0][0].id, result.id) << "the results show as before";
        }
    }
}
