// The composed launch panel over the sample home, driven through its own
// entry points: keys into the search field, clicks on the header and dots.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPainter>
#include <QTest>
#include <fstream>
#include <sstream>

#include "ShownPanel.hpp"
#include "App/RecordingMenuPresenter.hpp"
#include "Platform/Qt/QtMenuBuilder.hpp"
#include "Views/ContentView/Core/SearchDragLog.hpp"
#include "Views/ContentView/PageDots.hpp"
#include "Views/ContentView/PanelStatusCard.hpp"
#include "Views/ContentView/SearchHeader.hpp"
#include "Views/ContentView/SearchTextField.hpp"
#include "Views/ContentView/SettingsButton.hpp"

using namespace tilio;
using namespace tilio::testing;

// Typing into the search leaves page 1 for results on page 0 and remembers page 1; clearing the
// query returns there.
TEST(ForegroundLayer, TypingSearchesWithPageMemoryAndReturnLaunches) {
    ShownPanel f;
    ASSERT_GE(f.layer().pageCount(), 2);
    EXPECT_TRUE(f.field().hasFocus()) << "the summoned panel's search field takes the keys";

    // Ctrl-Right turns to page 1, so the search that follows must remember 1 as the page before
    // it.
    f.key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(f.layer().currentPage(), 1) << "Ctrl-Right turns the page";
    f.type("s");
    EXPECT_EQ(f.store->searchQuery(), "s");
    EXPECT_EQ(f.layer().pageBeforeSearch(), 1);
    EXPECT_EQ(f.layer().currentPage(), 0);
    ASSERT_FALSE(f.layer().pages().empty());
    EXPECT_EQ(f.layer().keyboardSelectionID(), f.layer().pages()[0][0].id) << "the best result is selected";
    // Entering search writes exactly one log line with the remembered page.
    EXPECT_EQ(ShownPanel::logLines("enterSearch: pageBeforeSearch=1, totalPages="), 1);

    f.type("t");
    EXPECT_EQ(ShownPanel::logLines("enterSearch"), 1) << "refining writes no line";
    const LaunchItem best = f.layer().pages()[0][0];
    EXPECT_EQ(f.layer().keyboardSelectionID(), best.id);

    // Two backspaces empty "st", which leaves search, restores page 1 and drops both the memory
    // and the selection.
    f.key(Qt::Key_Backspace);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.layer().currentPage(), 1) << "the page shown before the search returns";
    EXPECT_EQ(f.layer().pageBeforeSearch(), std::nullopt);
    EXPECT_EQ(f.layer().keyboardSelectionID(), std::nullopt);

    // Retyping "st" selects the same best result as before, so Return must open that item's file
    // path.
    f.type("st");
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.launcher->opened.size(), 1u);
    EXPECT_EQ(f.launcher->opened[0], Url::filePath(best.url)) << "Return opens the best result";
    EXPECT_EQ(f.controller->panel(), nullptr) << "the panel closed at once";
    EXPECT_EQ(f.store->searchQuery(), "");
}

// 35 items fill a page and each Down moves the selection 7 on, so four Downs from index 0 reach
// 28.
TEST(ForegroundLayer, ArrowsWalkAcrossPagesAndReturnOpensTheSelection) {
    ShownPanel f;
    const auto pages = f.layer().pages();
    ASSERT_EQ(pages[0].size(), 35u);
    ASSERT_GE(pages[1].size(), 3u);

    f.key(Qt::Key_Up);
    EXPECT_EQ(f.selectedName(), "none") << "Up without a selection selects nothing";
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.layer().keyboardSelectionID(), pages[0][0].id);
    for (int i = 0; i < 4; ++i) f.key(Qt::Key_Down);
    EXPECT_EQ(f.layer().keyboardSelectionID(), pages[0][28].id) << "seven on for each Down";
    // Shift is ignored: Shift-Right moves 28 to 29 like a plain Right.
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.layer().keyboardSelectionID(), pages[0][29].id) << "Shift does not matter";
    f.key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(f.layer().keyboardSelectionID(), pages[0][29].id) << "Alt-arrows are left to the field";
    // Down from 29 would give 36, past the 35 on page 0, so the page turns; the selection goes to
    // page 1's first item, not to item 36 − 35 = 1.
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.layer().currentPage(), 1) << "index 36 lies on page 1";
    EXPECT_EQ(f.layer().keyboardSelectionID(), pages[1][0].id) << "the new page's first item, not index 36";
    f.key(Qt::Key_Right);
    // Turning the page with Ctrl-Left also moves the selection to that page's first item.
    f.key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(f.layer().currentPage(), 0);
    EXPECT_EQ(f.layer().keyboardSelectionID(), pages[0][0].id);

    f.key(Qt::Key_Right);
    // The keypad Enter, sent with KeypadModifier, launches like Return: Right moved the selection
    // to index 1.
    f.key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(f.launcher->opened.size(), 1u);
    EXPECT_EQ(f.launcher->opened[0], Url::filePath(pages[0][1].url));
}

// Each Escape undoes one layer: first the open folder, then the search, then the panel itself.
TEST(ForegroundLayer, EscapeBacksOutOneLevelAtATime) {
    ShownPanel f;
    f.key(Qt::Key_Right, Qt::ControlModifier);
    f.type("s");
    const auto folder = f.layer().pages()[0][0].id;
    // The first result is opened as a folder directly through the store, without a click.
    f.store->setOpenFolderID(folder);
    f.key(Qt::Key_Escape);
    f.scheduler.advance(0.5);  // the folder shrinks back into its tile first
    EXPECT_EQ(f.store->openFolderID(), std::nullopt) << "first the open folder";
    EXPECT_EQ(f.store->searchQuery(), "s");
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.store->searchQuery(), "") << "then the search";
    // Leaving search by Escape restores page 1, the page shown before typing.
    EXPECT_EQ(f.layer().currentPage(), 1);
    EXPECT_TRUE(f.panel()->isVisible());
    f.key(Qt::Key_Escape);
    f.scheduler.advance(0.3);
    EXPECT_FALSE(f.panel()->isVisible()) << "then the panel, with its animation";

    // The panel is summoned again after being hidden, to check where keyboard focus goes.
    f.summon();
    // The offscreen platform does not activate a window shown a second time; the field is the
    // panel's focus widget, so it has the keys as soon as the window is active.
    EXPECT_EQ(f.panel()->focusWidget(), &f.field()) << "summoned again, the field has the keys";
}

TEST(ForegroundLayer, TheGearMenuChangesTheOrderAndStartsClean) {
    ShownPanel f;
    // The recording presenter records each menu shown and picks the entry whose title is in
    // choose.
    auto presenter = std::make_shared<RecordingMenuPresenter>();
    f.layer().setMenuPresenter(presenter);
    f.key(Qt::Key_Right, Qt::ControlModifier);
    f.key(Qt::Key_Down);
    ASSERT_EQ(f.layer().currentPage(), 1);
    ASSERT_NE(f.layer().keyboardSelectionID(), std::nullopt);

    SettingsButton& button = f.layer().settingsButton();
    presenter->choose = "Default";
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.circle().center().toPoint());
    ASSERT_EQ(presenter->shown.size(), 1u);
    // Separators appear as "—" and the disabled heading as "Sort By disabled"; index 3 is Default
    // and index 4 is Name.
    EXPECT_EQ(RecordingMenuPresenter::describe(presenter->shown[0]),
              (std::vector<std::string>{"Open Settings", "—", "Sort By disabled", "Default", "Name", "Recently Used",
                                        "Most Used", "Recently Added", "—", "Quit"}));
    EXPECT_TRUE(presenter->shown[0].items[3].checked);
    // Picking the order already in use leaves page 1 and the selection untouched.
    EXPECT_EQ(f.layer().currentPage(), 1) << "choosing the current order resets nothing";

    presenter->choose = "Name";
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.circle().center().toPoint());
    // Running the scheduler until idle lets the new order be saved as "alphabetical" under the
    // Tilio.launchSort key.
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.defaults.stringForKey("Tilio.launchSort", ""), "alphabetical");
    EXPECT_EQ(f.layer().currentPage(), 0);
    EXPECT_EQ(f.layer().keyboardSelectionID(), std::nullopt);
    // The pages now equal the store's alphabetical pages at 35 per page, and the view is back on
    // page 0 with no selection.
    EXPECT_EQ(f.layer().pages(), f.store->visiblePages(35, TilioLaunchSort::alphabetical));

    // An empty choice shows the menu without picking, so its checked entry can be read.
    presenter->choose.clear();
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.circle().center().toPoint());
    EXPECT_TRUE(presenter->shown.back().items[4].checked) << "the menu marks the new order";

    // Under a sorted order a search result dragged into the grid is not placed and the search stays.
    f.type("s");
    const auto result = f.layer().pages()[0][0].id;
    const auto arrangement = f.store->pages();
    // Under alphabetical order the drag into slot 3 returns no page, and the stored arrangement
    // and the query stay as they were.
    EXPECT_EQ(f.layer().beginSearchDrag(result, 3), std::nullopt);
    EXPECT_TRUE(f.store->pages() == arrangement);
    EXPECT_EQ(f.store->searchQuery(), "s");
}

TEST(ForegroundLayer, ASearchResultDraggedIntoTheGridLandsOnThePageTheSearchBeganOn) {
    ShownPanel f;
    f.key(Qt::Key_Right, Qt::ControlModifier);
    f.type("s");
    const LaunchItem result = f.layer().pages()[0][0];
    // Under the default order the drag returns page 1, the page before the search, clears the
    // query and places the result at slot 2 there.
    EXPECT_EQ(f.layer().beginSearchDrag(result.id, 2), 1);
    EXPECT_EQ(f.store->searchQuery(), "");
    EXPECT_EQ(f.layer().currentPage(), 1);
    const auto& page = f.layer().pages()[1];
    ASSERT_GT(page.size(), 2u);
    EXPECT_EQ(page[2].id, result.id);
    EXPECT_EQ(ShownPanel::logLines("onBeginSearchDrag: itemID=" + result.id.toString() +
                                   ", slot=2, pageBeforeSearch=1, currentPage=0, targetPagePosition=1"),
              1);
}

TEST(ForegroundLayer, PageDotsTurnPagesAndAClickBesideThemDismisses) {
    ShownPanel f;
    PageDots& dots = f.layer().pageDots();
    EXPECT_EQ(dots.count(), f.layer().pageCount());
    // A click 8 points right of the dots' centre selects page 1.
    const QPoint second(dots.width() / 2 + 8, dots.height() / 2);
    QTest::mouseClick(&dots, Qt::LeftButton, {}, second);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.layer().currentPage(), 1);
    EXPECT_EQ(dots.current(), 1);
    // A click at the layer's bottom-left corner, away from the dots, hides the panel after its 0.3
    // s animation.
    QTest::mouseClick(&f.layer(), Qt::LeftButton, {}, QPoint(4, f.layer().height() - 4));
    f.scheduler.advance(0.3);
    EXPECT_FALSE(f.panel()->isVisible());
}

TEST(ForegroundLayer, Screenshots) {
    // raw names the language for ShownPanel and the gear menu, code prefixes the screenshot files,
    // and the last two fields hold the expected localized card texts.
    struct Language {
        const char* raw;
        const char* code;
        const char* scanning;
        const char* noMatches;
    };
    const Language languages[] = {{"english", "en", "Scanning Applications", "No matching apps"},
                                  {"simplifiedChinese", "zh-Hans", "正在扫描应用程序", "没有匹配的应用"},
                                  {"japanese", "ja", "アプリケーションをスキャン中", "一致するアプリはありません"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.code);
        const std::string prefix = std::string("panel-") + language.code + "-";
        {
            ShownPanel f(language.raw);
            writeScreenshot(f.panel()->grab(), prefix + "grid");

            SettingsButton& button = f.layer().settingsButton();
            std::unique_ptr<QMenu> menu(QtMenuBuilder::build(button.model().makeMenu(language.raw)));
            // The menu pops up as its own window, outside panel()->grab(), so it is grabbed
            // separately and painted at its position mapped into panel coordinates.
            menu->popup(button.menuLocation());
            QImage withMenu = f.panel()->grab().toImage();
            QPainter painter(&withMenu);
            painter.drawPixmap(f.panel()->mapFromGlobal(button.menuLocation()), menu->grab());
            painter.end();
            writeScreenshot(withMenu, prefix + "gear-menu");
            menu->hide();

            f.type("s");
            EXPECT_EQ(f.layer().keyboardSelectionID(), f.layer().pages()[0][0].id);
            f.scheduler.advance(0.6);  // the highlight has faded in
            writeScreenshot(f.panel()->grab(), prefix + "search-first-selected");
            // Appended to "s", the query matches no item, so the status card shows the localized
            // no-match text.
            f.type("zzqqxj");
            EXPECT_EQ(f.layer().statusCard().text().toStdString(), language.noMatches);
            EXPECT_TRUE(f.layer().statusCard().isVisible());
            writeScreenshot(f.panel()->grab(), prefix + "no-matching-apps");
        }
        {
            // This layout starts with no items while a scan is running, so the loading card shows.
            ShownPanel f(language.raw, ShownPanel::Layout::emptyWhileScanning);
            EXPECT_EQ(f.layer().statusCard().kind(), PanelStatusCard::Kind::loading);
            EXPECT_EQ(f.layer().statusCard().text().toStdString(), language.scanning);
            writeScreenshot(f.panel()->grab(), prefix + "loading");
            // The held background work is released before the fixture goes out of scope.
            f.scheduler.holdBackgroundWork(false);
        }
        {
            ShownPanel f(language.raw, ShownPanel::Layout::empty);
            EXPECT_EQ(f.layer().statusCard().kind(), PanelStatusCard::Kind::noApplications);
            // An empty home still shows exactly one page dot.
            EXPECT_EQ(f.layer().pageDots().count(), 1) << "one dot with no pages";
            writeScreenshot(f.panel()->grab(), prefix + "no-applications");
        }
    }
}
