/*
 * Tests LaunchPanelNavigator, which keeps the shown page and a keyboard selection over pages of
 * LaunchItems, and the escapeAction priority function. makePages names each item by its flat index
 * across all pages, and select reaches an item by walking Right from its page's first item, so
 * each check reads the selection as a name. A Context holds the pages and positional flags, which
 * the tests name searching, folderOpen and carrying through their variables. The tests cover arrow
 * and page moves, turns reported through onPageTurn, commit targets, search enter, refine and
 * leave, page removal and the reset for a sort change.
 */
#include <gtest/gtest.h>

#include "Views/ContentView/Core/EscapeAction.hpp"
#include "Views/ContentView/Core/LaunchPanelNavigator.hpp"

using namespace tilio;

namespace {

using Pages = LaunchPanelNavigator::Pages;

// Items named by their flat index: "0", "1", …
Pages makePages(std::initializer_list<int> counts) {
    // Ids are random per call, so two calls yield items with the same names but different ids.
    Pages pages;
    int next = 0;
    for (int count : counts) {
        auto& page = pages.emplace_back();
        for (int i = 0; i < count; ++i) {
            LaunchItem item;
            item.id = Uuid::random();
            // next runs on across pages: {35, 10} gives page 1 the items "35" to "44".
            item.displayName = std::to_string(next++);
            page.push_back(item);
        }
    }
    return pages;
}

// "none" with no selection, "gone" when the selected id is on no page.
std::string selectedName(const LaunchPanelNavigator& navigator, const Pages& pages) {
    if (!navigator.keyboardSelectionID()) return "none";
    for (const auto& page : pages)
        for (const auto& item : page)
            if (item.id == *navigator.keyboardSelectionID()) return item.displayName;
    return "gone";
}

// flatIndex must lie on page, since the walk only moves forward from that page's first item.
void select(LaunchPanelNavigator& navigator, const Pages& pages, int flatIndex, int page) {
    navigator.setCurrentPage(page);
    // Select by walking from the page's first item with Right.
    LaunchPanelNavigator::Context context{pages};
    // Relies on Right with no selection choosing the page's first item.
    navigator.clearKeyboardSelection();
    navigator.moveKeyboardSelection(SearchSelectionMove::right, context);
    // The optional is dereferenced, so the page must exist; for {35, 10, 3}, page 2 starts at 45,
    // so selecting 45 needs no further moves.
    const int start = static_cast<int>(*LaunchPanelNavigator::flatStartIndex(page, pages));
    // Each extra Right advances one flat index: selecting 30 on page 0 takes 30 more moves.
    for (int i = start; i < flatIndex; ++i) navigator.moveKeyboardSelection(SearchSelectionMove::right, context);
}

}  // namespace

TEST(LaunchPanelNavigator, ArrowsWalkTheFlatOrderAcrossPages) {
    // Page 0: 35 items (0…34), page 1: 10 (35…44), page 2: 3 (45…47).
    const Pages pages = makePages({35, 10, 3});
    struct Case {
        const char* what;
        int page;
        int from;  // -1: nothing selected
        SearchSelectionMove move;
        bool searching;
        std::string expected;
        int expectedPage;
    };
    // Seven columns: down from 3 gives 10; 30 sits in the last row (28 to 34) of page 0, so down
    // turns to page 1's first item, 35.
    const Case cases[] = {
        {"up without a selection selects nothing", 1, -1, SearchSelectionMove::up, false, "none", 1},
        {"left without a selection selects nothing", 1, -1, SearchSelectionMove::left, false, "none", 1},
        {"down without a selection: first of the page", 1, -1, SearchSelectionMove::down, false, "35", 1},
        {"any arrow in search: first of the page", 1, -1, SearchSelectionMove::up, true, "35", 1},
        {"right within the page", 0, 3, SearchSelectionMove::right, false, "4", 0},
        {"down is seven on", 0, 3, SearchSelectionMove::down, false, "10", 0},
        {"down from the last row turns the page, to its first item", 0, 30, SearchSelectionMove::down, false, "35",
         1},
        {"left from a page's first item turns back, to that page's first", 2, 45, SearchSelectionMove::left, false,
         "35", 1},
        {"up clamps at the first item", 0, 3, SearchSelectionMove::up, false, "0", 0},
        {"right at the very last item stays", 2, 47, SearchSelectionMove::right, false, "47", 2},
        {"down in the last row of the last page goes to the last item", 2, 45, SearchSelectionMove::down, false, "47",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchPanelNavigator navigator;
        // Counts onPageTurn calls; the lambda ignores the page number.
        int turns = 0;
        navigator.onPageTurn = [&](int) { ++turns; };
        if (c.from >= 0) select(navigator, pages, c.from, c.page);
        else navigator.setCurrentPage(c.page);
        // Reset after setup so only the move under test is counted.
        turns = 0;
        LaunchPanelNavigator::Context context{pages, c.searching};
        // Each case expects the move to be consumed, even when it selects nothing.
        EXPECT_TRUE(navigator.moveKeyboardSelection(c.move, context));
        EXPECT_EQ(selectedName(navigator, pages), c.expected);
        EXPECT_EQ(navigator.currentPage(), c.expectedPage);
        // Exactly one turn when the page changes, none otherwise.
        EXPECT_EQ(turns, c.expectedPage != c.page ? 1 : 0);
    }
}

TEST(LaunchPanelNavigator, PageKeysAndFoldersAndCommit) {
    const Pages pages = makePages({35, 10});
    LaunchPanelNavigator navigator;
    std::vector<int> turns;
    navigator.onPageTurn = [&](int page) { turns.push_back(page); };
    LaunchPanelNavigator::Context context{pages};

    // The second call is at the last of two pages: consumed, but it turns nothing, so turns holds
    // only 1.
    EXPECT_TRUE(navigator.movePageBy(1, context));
    EXPECT_TRUE(navigator.movePageBy(1, context)) << "consumed at the last page too";
    EXPECT_EQ(turns, std::vector<int>{1});
    EXPECT_EQ(navigator.keyboardSelectionID(), std::nullopt) << "page turns never create a selection";
    EXPECT_FALSE(navigator.commitTarget(context)) << "Return without a selection outside search goes to the field";

    // With the third value set (folderOpen), page and arrow keys are not consumed.
    LaunchPanelNavigator::Context folderOpen{pages, false, true};
    EXPECT_FALSE(navigator.movePageBy(-1, folderOpen));
    EXPECT_FALSE(navigator.moveKeyboardSelection(SearchSelectionMove::down, folderOpen));

    // No selection on page 1: down selects its first item, 35.
    navigator.moveKeyboardSelection(SearchSelectionMove::down, context);
    EXPECT_EQ(selectedName(navigator, pages), "35");
    // Turning back carries the selection to page 0's first item.
    navigator.movePageBy(-1, context);
    EXPECT_EQ(selectedName(navigator, pages), "0") << "an existing selection follows to the new page";
    EXPECT_EQ(navigator.commitTarget(context)->displayName, "0");

    LaunchPanelNavigator::Context searching{pages, true};
    navigator.clearKeyboardSelection();
    // While searching, Return with no selection commits the first item of the pages.
    EXPECT_EQ(navigator.commitTarget(searching)->displayName, "0") << "the best result";

    // While a tile is carried the page shown stays: the drop lands on the page the user sees.
    LaunchPanelNavigator::Context carrying{pages, false, false, true};
    turns.clear();
    EXPECT_TRUE(navigator.movePageBy(1, carrying));
    EXPECT_TRUE(navigator.moveKeyboardSelection(SearchSelectionMove::down, carrying));
    for (int i = 0; i < 6; ++i) navigator.moveKeyboardSelection(SearchSelectionMove::down, carrying);
    EXPECT_EQ(navigator.currentPage(), 0);
    EXPECT_TRUE(turns.empty()) << "no key turned the view under the carried tile";
    EXPECT_EQ(navigator.keyboardSelectionID(), std::nullopt);
}

TEST(LaunchPanelNavigator, SearchRemembersThePageAndSelectsTheBestResult) {
    const Pages all = makePages({35, 35, 5});
    const Pages results = makePages({2});
    LaunchPanelNavigator navigator;
    navigator.setCurrentPage(2);

    // Query "" to "s" enters search: it remembers page 2, reports the results' single page, shows
    // page 0 and selects the first result.
    auto entered = navigator.searchQueryChanged("", "s", {results, true});
    EXPECT_EQ(entered.transition, LaunchPanelNavigator::QueryTransition::enter);
    EXPECT_EQ(entered.pageBeforeSearch, 2);
    EXPECT_EQ(entered.totalPages, 1);
    EXPECT_EQ(navigator.currentPage(), 0);
    EXPECT_EQ(navigator.keyboardSelectionID(), results[0][0].id);

    // Moves the selection away from the first result, so the next check shows it was reset.
    navigator.moveKeyboardSelection(SearchSelectionMove::right, {results, true});
    auto refined = navigator.searchQueryChanged("s", "sa", {results, true});
    EXPECT_EQ(refined.transition, LaunchPanelNavigator::QueryTransition::refine);
    EXPECT_EQ(navigator.keyboardSelectionID(), results[0][0].id) << "cleared, then the best result again";

    // A blank new query leaves search: page 2 comes back, and the remembered page and selection
    // are cleared.
    EXPECT_EQ(navigator.searchQueryChanged("sa", "  ", {all, false}).transition,
              LaunchPanelNavigator::QueryTransition::leave);
    EXPECT_EQ(navigator.currentPage(), 2);
    EXPECT_EQ(navigator.pageBeforeSearch(), std::nullopt);
    EXPECT_EQ(navigator.keyboardSelectionID(), std::nullopt);

    // Blank to blank, an ideographic space (U+3000) included, is no transition at all.
    EXPECT_EQ(navigator.searchQueryChanged("", " \u3000", {all, false}).transition,
              LaunchPanelNavigator::QueryTransition::none)
        << "blanks, wide ones too, are no search";
    EXPECT_FALSE(LaunchPanelNavigator::isSearchQuery("\u3000 \n"));
    EXPECT_TRUE(LaunchPanelNavigator::isSearchQuery(" x "));
}

TEST(LaunchPanelNavigator, PageEditsSortChangesAndSearchDrags) {
    Pages pages = makePages({35, 35, 35, 35});
    LaunchPanelNavigator navigator;
    navigator.setCurrentPage(3);
    // Down with no selection selects page 3's first item.
    navigator.moveKeyboardSelection(SearchSelectionMove::down, {pages});
    const auto selected = navigator.keyboardSelectionID();

    // A mutation that removes nothing changes neither page nor selection, whatever pages the
    // context holds.
    navigator.applyPageMutationResult(PageMutationResult::none(), {makePages({1})});
    EXPECT_EQ(navigator.currentPage(), 3) << "no removal, nothing revisited";
    EXPECT_EQ(navigator.keyboardSelectionID(), selected);

    pages.erase(pages.begin());
    pages.erase(pages.begin());
    // Page 0 removed twice in a row drops the original pages 0 and 1, so page 3 becomes page 1.
    navigator.applyPageMutationResult(PageMutationResult{{0, 0}}, {pages});
    EXPECT_EQ(navigator.currentPage(), 1);
    EXPECT_EQ(navigator.keyboardSelectionID(), selected) << "the selected item is still shown";

    navigator.searchQueryChanged("", "x", {pages, true});
    // Entering search from page 1 makes it the drop page for drags out of the results.
    EXPECT_EQ(navigator.searchDragTargetPage(), 1) << "the page the search began on, whatever the order";

    // Back to page 0 with no remembered page and no selection.
    navigator.resetForLaunchSortChange();
    EXPECT_EQ(navigator.currentPage(), 0);
    EXPECT_EQ(navigator.pageBeforeSearch(), std::nullopt);
    EXPECT_EQ(navigator.keyboardSelectionID(), std::nullopt);
}

TEST(EscapeAction, BacksOutOneLevelAtATime) {
    // The first true flag wins: the first flag over the second, the second over the third, and all
    // false dismisses the panel.
    EXPECT_EQ(escapeAction(true, true, true), EscapeAction::closeUninstallSession);
    EXPECT_EQ(escapeAction(false, true, true), EscapeAction::closeFolder);
    EXPECT_EQ(escapeAction(false, false, true), EscapeAction::clearSearch);
    EXPECT_EQ(escapeAction(false, false, false), EscapeAction::dismissPanel);
}
