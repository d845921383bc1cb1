// A carried tile in the composed launch panel, through the pointer's and the
// keys' real paths: Escape and every hide send it home with nothing moved, a
// hand-in from search or out of a folder is taken back, and a page key leaves
// the page shown, so the tile lands where the user sees it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "App/Qt/QtMainMenu.hpp"
#include "App/TilioMainMenu.hpp"
#include "CarryingPanel.hpp"
#include "Views/ContentView/PageDots.hpp"
#include "Platform/Files/Url.hpp"
#include "Stores/LayoutText.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/ContentView/TileDragController.hpp"

using namespace tilio;
using namespace tilio::testing;

TEST(PanelCarryCancel, EscapeSendsTheCarriedTileHomeAndThePanelStays) {
    struct Case {
        const char* where;
        bool fromLastPage;
        bool turns;
        const char* screenshot;
    } const cases[] = {
        {"on the page of the press", false, false, "panel-carry-escaped-in-place"},
        {"after a turn to the next page", false, true, "panel-carry-escaped-after-a-turn"},
        {"on a new page after the last", true, true, "panel-carry-escaped-from-a-new-page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        CarryingPanel f;
        const int start = c.fromLastPage ? f.layer().pageCount() - 1 : 0;
        f.turnTo(start);
        ASSERT_EQ(f.grid().currentPage(), start);
        f.remember();
        const LaunchItem dragged = f.layer().pages()[start][2];
        f.lift(2);
        if (c.turns) f.carryToTheNextPage();

        f.key(Qt::Key_Escape);
        EXPECT_FALSE(f.grid().isCarryingTile());
        f.scheduler.advance(0.6);
        f.scheduler.runUntilIdle();
        EXPECT_TRUE(f.controller->isPanelVisible()) << "that Escape only ends the carry";
        EXPECT_FALSE(f.carries());
        EXPECT_EQ(f.grid().currentPage(), start) << "the view is back on the page of the press";
        EXPECT_EQ(f.layer().currentPage(), start);
        f.expectNothingMoved();
        f.expectDrawnAsKept(start);
        writeScreenshot(f.panel()->grab(), c.screenshot);

        // The button goes up where the tile was let go: nothing happens.
        f.release(f.at);
        f.scheduler.advance(0.6);
        f.scheduler.runUntilIdle();
        EXPECT_TRUE(f.launcher->opened.empty());
        f.expectNothingMoved();
        f.expectAClickOpens(2, dragged);
    }
}

TEST(PanelCarryCancel, ThePanelNeverHidesWithATileCarried) {
    struct Case {
        const char* how;
        std::function<void(CarryingPanel&)> hide;
    } const cases[] = {
        {"dismissed", [](CarryingPanel& f) { f.controller->hide(); }},  // a key, the shortcut, the tray, a corner
        {"hidden under it", [](CarryingPanel& f) { f.panel()->hide(); }},
        {"Escape twice", [](CarryingPanel& f) {
             f.key(Qt::Key_Escape);
             f.key(Qt::Key_Escape);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CarryingPanel f;
        f.remember();
        const LaunchItem dragged = f.layer().pages()[0][2];
        f.lift(2);
        f.carryToTheNextPage();
        c.hide(f);
        EXPECT_FALSE(f.grid().isCarryingTile()) << "the carry ends before the panel goes";
        f.scheduler.advance(1.0);
        f.scheduler.runUntilIdle();
        EXPECT_FALSE(f.panel()->isVisible());
        // The release reaches a hidden panel, which has nothing to drop.
        f.grid().mouseUp({f.grid().tileX(16), f.grid().tileY(16)});
        f.scheduler.advance(4.0);  // parked
        f.scheduler.runUntilIdle();
        f.expectNothingMoved();

        f.summon();
        EXPECT_FALSE(f.carries()) << "no tile floats on the next summon";
        EXPECT_EQ(f.grid().currentPage(), 0);
        f.expectDrawnAsKept(0);
        writeScreenshot(f.panel()->grab(), std::string("panel-carry-summoned-after-") + c.how);
        f.expectAClickOpens(2, dragged);
        EXPECT_EQ(describe(f.storage->pages), describe(f.savedBefore));
    }
}

TEST(PanelCarryCancel, APageKeyWhileATileIsCarriedLeavesThePageAndTheTileLandsUnderThePointer) {
    CarryingPanel f;
    ASSERT_GE(f.layer().pageCount(), 2);
    const LaunchItem dragged = f.layer().pages()[0][0];
    auto folders = [&f] {
        int count = 0;
        for (const auto& page : f.store->pages())
            for (const auto& item : page.items) count += item.kind == LaunchItemKind::folder;
        return count;
    };
    const int foldersBefore = folders();
    f.lift(0);
    for (auto key : {Qt::Key_Right, Qt::Key_Down}) {
        f.key(key, Qt::ControlModifier);
        f.key(key);
    }
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.grid().currentPage(), 0) << "no key turned the page under the carried tile";
    EXPECT_EQ(f.layer().currentPage(), 0);
    ASSERT_TRUE(f.grid().isTileDragging());

    const TilePlace kept = f.letGoInTheSecondRow(dragged);
    // Six other tiles of the first row and four of the second lie before the pointer.
    EXPECT_EQ(kept, (TilePlace{0, 10})) << "it lands under the pointer on the page shown";
    EXPECT_EQ(picturePlace(f.grid(), dragged.id), kept) << "drawn where it is kept";
    EXPECT_EQ(folders(), foldersBefore) << "no folder was made unseen";
    EXPECT_EQ(describe(f.storage->pages), describe(f.store->pages()));
    f.expectAClickOpens(kept.slot, dragged);
}

// A hand-in already moved its item in the arrangement; Escape puts it back.
TEST(PanelCarryCancel, EscapeTakesBackAHandInFromSearchOrOutOfAFolder) {
    {
        SCOPED_TRACE("a search result carried into the grid");
        CarryingPanel f;
        f.remember();
        f.typeIntoWindow("quill");
        ASSERT_FALSE(f.layer().pages().empty());
        const QPoint from = f.inWindow(f.layer(), f.layer().tileRect(0).center());
        const QPoint to = f.inWindow(f.layer(), f.layer().tileRect(9).bottomLeft());
        QTest::mousePress(f.window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i) {
            QTest::mouseMove(f.window(), from + (to - from) * i / 8);
            f.scheduler.runUntilIdle();
        }
        ASSERT_TRUE(f.grid().isTileDragging()) << "the grid carries the result";
        ASSERT_FALSE(f.store->pages() == f.layoutBefore) << "the hand-in moved it";
        f.escapeAndExpectTakenBack(f.grid().currentPage(), to);
    }
    {
        SCOPED_TRACE("a folder member carried out of its folder");
        CarryingPanel f;
        const Uuid folder = f.openAFolderOfTwo();
        ASSERT_EQ(f.store->children(folder).size(), 2u);
        f.remember();
        ASSERT_TRUE(f.overlay().isExpanded());
        const Uuid member = f.store->children(folder)[0].id;
        const QPoint from = f.memberOnScreen(member);
        const QPoint out(from.x(), f.inWindow(f.layer(), f.layer().tileRect(30).center()).y());
        QTest::mousePress(f.window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(f.window(), from + (out - from) * i / 10);
            f.scheduler.runUntilIdle();
        }
        f.scheduler.advance(0.5);
        f.scheduler.runUntilIdle();
        ASSERT_TRUE(f.grid().isTileDragging()) << "the grid carries the member";
        ASSERT_LT(f.store->children(folder).size(), 2u) << "the hand-out moved it";
        f.escapeAndExpectTakenBack(0, out);
        EXPECT_EQ(f.store->children(folder).size(), 2u) << "back in its folder";
    }
}

// A member dragged out of its folder and let go before the grid took it up (its next pass had not
// run): it stays where it was put, and nothing is left carried to hold back the keys.
TEST(PanelCarryCancel, AMemberLetGoBeforeTheGridTookItUpStaysWherePutAndNothingIsCarried) {
    CarryingPanel f;
    const Uuid folder = f.openAFolderOfTwo();
    ASSERT_TRUE(f.overlay().isExpanded());
    const LaunchItem member = f.store->children(folder)[0];
    const QPoint from = f.memberOnScreen(member.id);
    const QPoint out(from.x(), f.inWindow(f.layer(), f.layer().tileRect(30).center()).y());
    QTest::mousePress(f.window(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(f.window(), from + (out - from) * i / 10);
    ASSERT_EQ(f.store->children(folder).size(), 1u) << "the member left its folder";
    ASSERT_FALSE(f.grid().isTileDragging()) << "not taken up yet";
    QTest::mouseRelease(f.window(), Qt::LeftButton, {}, out);
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();

    EXPECT_FALSE(f.layer().isCarryUnderWay()) << "nothing is carried";
    EXPECT_FALSE(f.carries()) << "no tile floats";
    f.typeIntoWindow("q");
    EXPECT_EQ(f.store->searchQuery(), "q") << "the keys act";
    f.keyIntoWindow(Qt::Key_Escape);
    ASSERT_EQ(f.store->searchQuery(), "");
    const TilePlace kept = layoutPlace(f.layer(), member.id);
    ASSERT_NE(kept, TilePlace{}) << "on a page of the grid";
    EXPECT_EQ(kept.page, 0);
    EXPECT_EQ(picturePlace(f.grid(), member.id), kept) << "drawn where it is kept";
    EXPECT_EQ(describe(f.storage->pages), describe(f.store->pages())) << "saved as kept";
    writeScreenshot(f.panel()->grab(), "panel-member-let-go-before-it-was-taken-up");
    f.expectAClickOpens(kept.slot, member);
}

// While a tile is carried only the pointer, Escape and the hides act: another
// button, typing, Return or Tab change nothing behind it, and the release lands
// where the user sees the tile. Settings and a screen change give the carry up.
TEST(PanelCarryCancel, OtherInputsDuringACarryActOnNothingBehindIt) {
    enum class Then { carries, givenUp };
    struct Case {
        const char* input;
        std::function<void(CarryingPanel&)> give;
        Then then;
    } const cases[] = {
        {"right press", [](CarryingPanel& f) { f.otherButton(Qt::RightButton); }, Then::carries},
        {"middle press", [](CarryingPanel& f) { f.otherButton(Qt::MiddleButton); }, Then::carries},
        {"a letter", [](CarryingPanel& f) { f.keyIntoWindow(Qt::Key_Q); }, Then::carries},
        {"letters and Backspace", [](CarryingPanel& f) { f.typeIntoWindow("qui"); f.keyIntoWindow(Qt::Key_Backspace); },
         Then::carries},
        {"Return", [](CarryingPanel& f) { f.keyIntoWindow(Qt::Key_Return); }, Then::carries},
        {"Tab", [](CarryingPanel& f) { f.keyIntoWindow(Qt::Key_Tab); }, Then::carries},
        {"Space", [](CarryingPanel& f) { f.keyIntoWindow(Qt::Key_Space); }, Then::carries},
        {"an input method's text", [](CarryingPanel& f) {
             QInputMethodEvent commit;
             commit.setCommitString("quill");
             QCoreApplication::sendEvent(&f.field(), &commit);
             f.scheduler.runUntilIdle();
         }, Then::carries},
        {"Ctrl+comma", [](CarryingPanel& f) {
             QTest::keyClick(f.window(), Qt::Key_Comma, Qt::ControlModifier);
             f.scheduler.runUntilIdle();
         }, Then::givenUp},
        {"a screen change", [](CarryingPanel& f) {
             QScreen* screen = QGuiApplication::primaryScreen();
             emit screen->geometryChanged(screen->geometry());
             f.scheduler.runUntilIdle();
         }, Then::givenUp},
    };
    // A case that fails an assertion stops there; the next one still runs.
    auto check = [](const Case& c) {
        SCOPED_TRACE(c.input);
        CarryingPanel f;
        QtMainMenu menu(TilioMainMenu::make([&f] { f.controller->openSettings(std::nullopt); }, [] {}));
        const auto& g = f.grid().geometry();
        f.keyIntoWindow(Qt::Key_Down);  // a selection Return would open
        ASSERT_NE(f.selectedName(), "none");
        f.remember();
        const LaunchItem dragged = f.layer().pages()[0][2];
        f.lift(2);
        // Over the tile of slot 16 until it lights as a folder target.
        f.pointerTo(f.at, {g.tileX(16), g.tileY(16) - 10});
        f.scheduler.advance(0.5);
        f.scheduler.runUntilIdle();

        f.menuOpened = false;
        c.give(f);
        EXPECT_FALSE(f.menuOpened) << "no menu opens";
        EXPECT_EQ(f.store->searchQuery(), "") << "no search starts";
        EXPECT_TRUE(f.launcher->opened.empty()) << "nothing opens";
        f.expectNothingMoved();
        if (c.then == Then::givenUp) {
            // The panel went at once, its content with it: no view is left to hold a tile.
            EXPECT_FALSE(f.controller->isPanelVisible());
            EXPECT_EQ(f.foreground(), nullptr);
            EXPECT_EQ(f.settingsOpened.size(), std::string(c.input) == "Ctrl+comma" ? 1u : 0u);
            f.scheduler.advance(1.0);
            f.scheduler.runUntilIdle();
            f.expectNothingMoved();
            f.summon();
            // The button goes up only now, over the new panel: it has nothing to drop.
            QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.onScreen(f.at));
            f.scheduler.advance(1.0);
            f.scheduler.runUntilIdle();
            EXPECT_TRUE(f.controller->isPanelVisible());
            f.expectNothingMoved();
            EXPECT_FALSE(f.carries()) << "no tile floats on the next summon";
            f.expectDrawnAsKept(0);
            f.expectAClickOpens(2, dragged);
            return;
        }
        ASSERT_TRUE(f.controller->isPanelVisible() && f.foreground()) << "the panel stays";
        EXPECT_EQ(f.field().text().toStdString(), "") << "the field keeps its text";
        EXPECT_EQ(f.grid().currentPage(), 0);
        ASSERT_TRUE(f.grid().isTileDragging()) << "the carry goes on";

        const TilePlace kept = f.letGoInTheSecondRow(dragged);
        EXPECT_FALSE(f.carries()) << "the release ended the carry";
        EXPECT_EQ(kept, (TilePlace{0, 10})) << "it lands under the pointer";
        EXPECT_EQ(picturePlace(f.grid(), dragged.id), kept) << "drawn where it is kept";
        EXPECT_EQ(f.store->pages().size(), f.layoutBefore.size());
        EXPECT_EQ(f.store->children(f.layer().pages()[0][16].id).size(), 0u) << "no folder was made";
        EXPECT_EQ(describe(f.storage->pages), describe(f.store->pages()));
        if (std::string(c.input) == "right press") writeScreenshot(f.panel()->grab(), "panel-carry-right-press-dropped");
        f.expectAClickOpens(kept.slot, dragged);
    };
    for (const auto& c : cases) check(c);
}

// A press in another window of the program (the tray icon's, say) is a press outside the panel: the
// panel goes and the tile carried there goes home, nothing saved; the release that follows drops nothing.
TEST(PanelCarryCancel, APressInAnotherWindowOfTheProgramSendsTheCarriedTileHome) {
    CarryingPanel f;
    f.remember();
    const LaunchItem dragged = f.layer().pages()[0][2];
    QWidget elsewhere(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    elsewhere.setAttribute(Qt::WA_ShowWithoutActivating);
    elsewhere.setGeometry(0, 0, 24, 24);
    elsewhere.show();
    f.lift(2);
    f.carryToTheNextPage();

    QTest::mousePress(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(12, 12));
    QCoreApplication::processEvents();
    f.scheduler.runUntilIdle();
    f.release(f.at);
    QTest::mouseRelease(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(12, 12));
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();
    EXPECT_FALSE(f.controller->isPanelVisible()) << "the outside press dismisses the panel";
    f.expectNothingMoved();
    f.scheduler.advance(4.0);
    f.scheduler.runUntilIdle();

    f.summon();
    EXPECT_FALSE(f.carries()) << "no tile floats on the next summon";
    EXPECT_EQ(f.grid().currentPage(), 0);
    f.expectDrawnAsKept(0);
    writeScreenshot(f.panel()->grab(), "panel-carry-summoned-after-a-press-elsewhere");
    f.expectAClickOpens(2, dragged);
    EXPECT_EQ(describe(f.storage->pages), describe(f.savedBefore));
}

// A press held when Escape or F4 hides the panel, let go while it fades, acts on nothing: a tile opens
// nothing, a page dot turns no page; in an open folder Escape closes the folder and the member's release
// opens nothing either. A press ends there two ways, each needed alone: the panel swallows the rest of
// the press (the page dot's release has nothing else to stop it), and the grid ends its own press (the
// release swallowed, a press it still held would hold back the keys on the next summon).
TEST(PanelCarryCancel, APressHeldThroughAHideOpensNothingOnItsRelease) {
    enum class Pressed { tile, member, pageDot };
    struct Case {
        const char* how;
        Pressed pressed;
        bool escape;  // else F4
    } const cases[] = {
        {"a tile, Escape", Pressed::tile, true},
        {"a tile, F4", Pressed::tile, false},
        {"a member in its open folder, Escape", Pressed::member, true},
        {"a member in its open folder, F4", Pressed::member, false},
        {"a page dot, Escape", Pressed::pageDot, true},
        {"a page dot, F4", Pressed::pageDot, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CarryingPanel f;
        ASSERT_GE(f.layer().pageCount(), 2);
        LaunchItem pressed = f.layer().pages()[0][2];
        QPoint where = f.onScreen({f.grid().tileX(2), f.grid().tileY(2) - 10});
        if (c.pressed == Pressed::member) {
            const Uuid folder = f.openAFolderOfTwo();
            ASSERT_TRUE(f.overlay().isExpanded());
            pressed = f.store->children(folder)[0];
            where = f.memberOnScreen(pressed.id);
        }
        if (c.pressed == Pressed::pageDot) {
            PageDots& dots = f.layer().pageDots();
            where = f.inWindow(dots, QPointF(dots.width() / 2 + 8, dots.height() / 2));  // the second page's
        }
        QTest::mousePress(f.window(), Qt::LeftButton, {}, where);
        f.scheduler.runUntilIdle();
        if (c.escape) f.keyIntoWindow(Qt::Key_Escape);
        else f.controller->show();  // what the key's activation calls
        f.scheduler.advance(0.05);
        const bool staysForEscape = c.pressed == Pressed::member && c.escape;  // Escape closes the folder
        EXPECT_EQ(f.controller->isPanelVisible(), true) << (staysForEscape ? "shown" : "fading");
        QTest::mouseRelease(f.window(), Qt::LeftButton, {}, where);
        EXPECT_EQ(f.layer().currentPage(), 0) << "the release turns no page";
        f.scheduler.advance(1.0);
        f.scheduler.runUntilIdle();
        EXPECT_TRUE(f.launcher->opened.empty()) << "the release opens nothing";
        EXPECT_EQ(f.controller->isPanelVisible(), staysForEscape);
        EXPECT_FALSE(f.store->openFolderID()) << "the folder closed";
        if (!f.controller->isPanelVisible()) f.summon();
        EXPECT_EQ(f.layer().currentPage(), 0);
        writeScreenshot(f.panel()->grab(), std::string("panel-press-held-through-") +
                                               (c.pressed == Pressed::member    ? "member-"
                                                : c.pressed == Pressed::pageDot ? "page-dot-"
                                                                                : "tile-") +
                                               (c.escape ? "escape" : "f4"));
        // Nothing of the press is left over: the keys act and a click opens what is drawn.
        f.typeIntoWindow("q");
        EXPECT_EQ(f.store->searchQuery(), "q") << "a letter starts a search";
        f.keyIntoWindow(Qt::Key_Escape);
        ASSERT_EQ(f.store->searchQuery(), "");
        const LaunchItem third = f.layer().pages()[0][2];
        f.expectAClickOpens(2, third);
    }
}

// An Escape that does not hide the panel ends a press held in it too: the search it clears took the
// pressed result away, and the release opens nothing; the next click opens what is drawn there.
TEST(PanelCarryCancel, AnEscapeThatClearsTheSearchEndsAPressHeldOnAResult) {
    CarryingPanel f;
    f.typeIntoWindow("quill");
    ASSERT_FALSE(f.layer().pages().empty());
    const LaunchItem result = f.layer().pages()[0][0];
    const QPoint where = f.inWindow(f.layer(), f.layer().tileRect(0).center());
    QTest::mousePress(f.window(), Qt::LeftButton, {}, where);
    f.scheduler.runUntilIdle();
    ASSERT_TRUE(f.layer().carry().tilePressed) << "the result is pressed";

    f.keyIntoWindow(Qt::Key_Escape);
    f.scheduler.advance(0.6);
    f.scheduler.runUntilIdle();
    EXPECT_TRUE(f.controller->isPanelVisible()) << "that Escape clears the search only";
    EXPECT_EQ(f.store->searchQuery(), "");
    const LaunchItem drawn = f.layer().pages()[0][0];
    ASSERT_NE(drawn.id, result.id) << "another tile is drawn where the result was";
    QTest::mouseRelease(f.window(), Qt::LeftButton, {}, where);
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();
    EXPECT_TRUE(f.launcher->opened.empty()) << "the release opens nothing";
    ASSERT_TRUE(f.controller->isPanelVisible());
    writeScreenshot(f.panel()->grab(), "panel-press-held-through-an-escape-that-clears-the-search");

    f.typeIntoWindow("q");
    EXPECT_EQ(f.store->searchQuery(), "q") << "the keys act: no press is left over";
    f.keyIntoWindow(Qt::Key_Escape);
    f.scheduler.advance(0.6);
    f.scheduler.runUntilIdle();
    f.launcher->opened.clear();
    f.click(where);
    ASSERT_EQ(f.launcher->opened.size(), 1u) << "a click opens the tile drawn there";
    EXPECT_EQ(f.launcher->opened[0], *Url::filePath(drawn.url));
}

// Escape with a member carried inside its open folder gives it back to its place and the folder stays;
// the release that follows drops nothing and opens nothing, and the next Escape closes the folder.
TEST(PanelCarryCancel, EscapeGivesBackAMemberCarriedInsideItsFolderAndTheFolderStays) {
    CarryingPanel f;
    const Uuid folder = f.openAFolderOfTwo();
    ASSERT_TRUE(f.overlay().isExpanded());
    f.remember();
    const auto members = f.store->children(folder);
    const QPoint home = f.memberOnScreen(members[0].id), other = f.memberOnScreen(members[1].id);
    QTest::mousePress(f.window(), Qt::LeftButton, {}, home);
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(f.window(), home + (other + QPoint(15, 0) - home) * i / 10);
        f.scheduler.runUntilIdle();
    }
    f.scheduler.advance(0.6);
    f.scheduler.runUntilIdle();
    ASSERT_EQ(f.overlay().drag().draggingItem(), members[0].id);

    f.keyIntoWindow(Qt::Key_Escape);
    f.scheduler.advance(0.6);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.store->openFolderID(), folder) << "the folder stays open";
    EXPECT_FALSE(f.overlay().drag().draggingItem()) << "nothing is carried";
    EXPECT_EQ(f.memberOnScreen(members[0].id), home) << "drawn in its place again";
    QTest::mouseRelease(f.window(), Qt::LeftButton, {}, other + QPoint(15, 0));
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();
    EXPECT_TRUE(f.launcher->opened.empty()) << "the release opens nothing";
    f.expectNothingMoved();
    EXPECT_EQ(f.store->children(folder)[0].id, members[0].id) << "kept in its place";
    writeScreenshot(f.panel()->grab(), "panel-member-carried-in-its-folder-escaped");

    f.keyIntoWindow(Qt::Key_Escape);
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();
    EXPECT_FALSE(f.store->openFolderID()) << "the next Escape closes the folder";
    EXPECT_TRUE(f.controller->isPanelVisible());
}
