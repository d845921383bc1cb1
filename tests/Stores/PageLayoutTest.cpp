/*
 * Checks PageLayout, which works in place on the vector of pages it is built from. It maps between
 * the order given by page sortIndex and array positions, removes, trims and appends pages while
 * reporting the positions removed, renumbers items among their siblings, deletes empty folders and
 * collects a folder's descendants. Pages are built either with chosen sort indexes or from
 * LayoutText, and results are read back through sortIndexes and describe.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>

#include "Stores/LayoutText.hpp"
#include "Stores/PageLayout.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

std::vector<LaunchPage> pagesWithSortIndexes(std::vector<std::int64_t> indexes) {
    std::vector<LaunchPage> pages;
    // Each page holds one item so it is not empty.
    for (auto index : indexes) pages.push_back(LaunchPage{Uuid::random(), index, {makeApp("x")}});
    return pages;
}

std::vector<std::int64_t> sortIndexes(const std::vector<LaunchPage>& pages) {
    std::vector<std::int64_t> indexes;
    for (const auto& page : pages) indexes.push_back(page.sortIndex);
    return indexes;
}

}  // namespace

TEST(PageLayout, PositionsFollowPageOrderNotArrayOrder) {
    // Sorted by sortIndex the pages run pages[2], pages[0], pages[1]; sortedPosition maps an id
    // into that order and pageIndex maps a position back to an array index, giving nullopt outside
    // 0..2 and for unknown ids.
    auto pages = pagesWithSortIndexes({1, 2, 0});
    PageLayout layout(pages);
    EXPECT_EQ(layout.sortedPosition(pages[2].id), 0u);
    EXPECT_EQ(layout.sortedPosition(pages[0].id), 1u);
    EXPECT_EQ(layout.pageIndex(0), 2u);
    EXPECT_EQ(layout.pageIndex(3), std::nullopt);
    EXPECT_EQ(layout.pageIndex(-1), std::nullopt);
    EXPECT_EQ(layout.sortedPosition(Uuid::random()), std::nullopt);

    auto ties = pagesWithSortIndexes({0, 0});
    // With tied numbers the page first in the array comes first.
    EXPECT_EQ(PageLayout(ties).sortedPosition(ties[0].id), 0u);

    auto unordered = pagesWithSortIndexes({2, 7, 7});
    // Renumbering keeps the order, ties in array order, so {2, 7, 7} becomes {0, 1, 2}.
    PageLayout::compactPageOrder(unordered);
    EXPECT_EQ(sortIndexes(unordered), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(PageLayout, RemovingPagesReportsPositionsAndKeepsOnePage) {
    auto single = pagesWithSortIndexes({0});
    single[0].items.clear();
    // The only page is kept even when empty, and the removal reports nothing.
    EXPECT_TRUE(PageLayout(single).removePage(single[0].id).isNone());
    EXPECT_EQ(single.size(), 1u);

    auto four = pagesWithSortIndexes({3, 0, 2, 1});
    // four[2] has number 2, position 2 in page order; the others {3, 0, 1} close ranks to {2, 0,
    // 1}.
    const auto removed = PageLayout(four).removePage(four[2].id);
    EXPECT_EQ(removed.removedPagePositions, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(sortIndexes(four), (std::vector<std::int64_t>{2, 0, 1}));

    struct Case {
        LayoutText layout;
        std::vector<std::int64_t> trimmed;
        LayoutText after;
    };
    // Leading empty pages go before trailing ones, each removal reporting its position at that
    // moment: in the third case the front page goes at 0, and the last page, first at 4, is then
    // reported at 3.
    const std::vector<Case> cases = {
        {{{}, {}, {"x"}}, {0, 0}, {{"x"}}},
        {{{"x"}, {}, {}}, {2, 1}, {{"x"}}},
        {{{}, {"x"}, {}, {"y"}, {}}, {0, 3}, {{"x"}, {}, {"y"}}},  // empty pages between others stay
        {{{}, {}}, {0}, {{}}},                                       // the only page is never removed
        {{{"~h"}, {}}, {1}, {{}}},                                   // a page with hidden items is not empty
    };
    for (const auto& c : cases) {
        auto pages = makeLayout(c.layout);
        EXPECT_EQ(PageLayout(pages).trimEmptyBoundaryPages().removedPagePositions, c.trimmed);
        EXPECT_EQ(describe(pages), c.after);
    }
}

TEST(PageLayout, EnsurePageExistsAppendsPagesNumberedAfterTheLargest) {
    auto pages = pagesWithSortIndexes({4});
    // Position 3 needs four pages, so three are appended, each one past the current largest
    // number: 5, 6, 7.
    PageLayout(pages).ensurePageExists(3);
    EXPECT_EQ(sortIndexes(pages), (std::vector<std::int64_t>{4, 5, 6, 7}));
    // Position 0 already exists, so nothing is added.
    PageLayout(pages).ensurePageExists(0);
    EXPECT_EQ(pages.size(), 4u);
}

TEST(PageLayout, SiblingNumberingSkipsHiddenItemsAndForeignIDs) {
    auto pages = makeLayout({{"a", "b", "~c", "d"}});
    auto& items = pages[0].items;
    items[0].sortIndex = 3;
    items[1].sortIndex = 7;
    items[2].sortIndex = 1;
    items[3].sortIndex = 7;
    PageLayout layout(pages);
    // The visible siblings sort as a (3), b (7), d (7), the tie kept in array order, and take 0,
    // 1, 2; hidden c is left alone.
    layout.compactVisibleSiblingOrder(0);
    EXPECT_EQ(items[0].sortIndex, 0);
    EXPECT_EQ(items[1].sortIndex, 1);
    EXPECT_EQ(items[3].sortIndex, 2);
    EXPECT_EQ(items[2].sortIndex, 1);  // hidden keeps its number

    auto other = makeLayout({{"z"}});
    // Ids are numbered by their place in the list; the id from another layout is not on the page,
    // so its number 1 goes unused.
    layout.applyOrder({items[3].id, other[0].items[0].id, items[0].id}, 0);
    EXPECT_EQ(items[3].sortIndex, 0);
    EXPECT_EQ(items[0].sortIndex, 2);  // the foreign id's offset is skipped
}

// The sibling numbering indexes by identifier; it must number exactly as the
// group-by-group reference does, on pages with hidden items, tied and
// negative numbers, repeated ids, members of missing or non-folder parents.
TEST(PageLayout, SiblingNumberingMatchesTheGroupByGroupReference) {
    // The reference renumbers one parent group at a time, the group with no parent included,
    // applying each group's display order with applyOrder.
    auto reference = [](LaunchPage page) {
        std::vector<LaunchPage> pages{std::move(page)};
        PageLayout layout(pages);
        std::set<std::optional<Uuid>> parents;
        for (const auto& item : pages[0].items) parents.insert(item.parentID);
        for (const auto& parent : parents) {
            std::vector<Uuid> ids;
            for (auto index : PageLayout::displayOrder(pages[0], parent)) ids.push_back(pages[0].items[index].id);
            layout.applyOrder(ids, 0);
        }
        return pages[0];
    };
    // Fixed seed, so each round is reproducible from its number.
    std::mt19937 random(12);
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<int> count(0, 60), percent(0, 99), index(-3, 12);
        // Pool ids serve both as repeated item ids and as parents, so some parents are items on
        // the page, some of them folders; the pool always has at least one id, so pick's range is
        // valid.
        std::vector<Uuid> pool(static_cast<std::size_t>(count(random)) / 2 + 1);
        for (auto& id : pool) id = Uuid::random();
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        LaunchPage page{Uuid::random(), 0, {}};
        const int items = count(random);
        for (int i = 0; i < items; ++i) {
            LaunchItem item = makeApp("a" + std::to_string(i));
            // About 15% of items reuse a pool id, giving repeated ids.
            item.id = percent(random) < 15 ? pool[pick(random)] : Uuid::random();
            // Of the items given a parent, about 10% get a fresh id that matches no item.
            if (percent(random) < 50) item.parentID = percent(random) < 10 ? Uuid::random() : pool[pick(random)];
            if (percent(random) < 20) item.kind = LaunchItemKind::folder;
            item.isHidden = percent(random) < 15;
            // Numbers from -3 to 12 give ties and negatives.
            item.sortIndex = index(random);
            page.items.push_back(std::move(item));
        }
        const LaunchPage expected = reference(page);
        std::vector<LaunchPage> pages{page};
        PageLayout(pages).compactVisibleSiblingOrder(0);
        // Whole pages are compared, so every field of every item must agree.
        ASSERT_EQ(pages[0], expected) << "round " << round;
    }
}

TEST(PageLayout, EmptyFoldersGoUnlessAHiddenMemberRemains) {
    auto pages = makeLayout({{"Kept[~h]", "Empty[x]", "a"}});
    auto& items = pages[0].items;
    // x is erased directly, leaving Empty with no members while Kept still holds hidden h.
    std::erase_if(items, [](const LaunchItem& item) { return item.displayName == "x"; });
    PageLayout(pages).removeEmptyFolders(0);
    // Kept stays, shown as Kept[] because h is hidden; Empty is removed.
    EXPECT_EQ(describe(pages), (LayoutText{{"Kept[]", "a"}}));
}

TEST(PageLayout, DescendantsReachAnyDepth) {
    auto pages = makeLayout({{"Outer[Inner,z]", "a"}});
    auto& items = pages[0].items;
    auto x = makeApp("x");
    x.parentID = idOf(pages, "Inner");
    items.insert(items.begin(), x);  // listed before its parent: found by a later pass
    // The four ids are Outer itself, Inner, z and x; the starting id is included, as the check on
    // a shows.
    EXPECT_EQ(PageLayout::descendantIDs(idOf(pages, "Outer"), items).size(), 4u);
    EXPECT_EQ(PageLayout::descendantIDs(idOf(pages, "a"), items), (std::unordered_set<Uuid>{idOf(pages, "a")}));
}
