#include <gtest/gtest.h>

#include "Views/ContentView/Core/PageIndexAdjustment.hpp"

using namespace tilio;

namespace {

struct Case {
    const char* what;
    int currentPage;
    std::optional<int> pageBeforeSearch;
    std::vector<std::int64_t> removed;  // in the store's order of removal
    int pageCountAfter;
    int expectedPage;
    std::optional<int> expectedPageBeforeSearch;
};

// Pages before every edit: A B C D E F (0…5).
const Case cases[] = {
    {"nothing removed", 3, 4, {}, 6, 3, 4},
    {"a page before the shown one", 3, std::nullopt, {1}, 5, 2, std::nullopt},
    {"a page after the shown one", 1, std::nullopt, {4}, 5, 1, std::nullopt},
    {"the shown page: the next one takes its index", 2, std::nullopt, {2}, 5, 2, std::nullopt},
    {"the shown last page: the new last page", 5, std::nullopt, {5}, 5, 4, std::nullopt},
    {"the only page", 0, std::nullopt, {0}, 0, 0, std::nullopt},
    // A then D (D stood at 2 once A was gone): B C E F, E follows D at index 2, not F at the old index 3.
    {"two pages, the shown one second", 3, std::nullopt, {0, 2}, 4, 2, std::nullopt},
    {"the first two pages", 2, std::nullopt, {0, 0}, 4, 0, std::nullopt},
    // F then A: B C D E, the new last page E.
    {"the shown last page, then the first", 5, std::nullopt, {5, 0}, 4, 3, std::nullopt},
    {"two later pages, last first", 1, std::nullopt, {4, 3}, 4, 1, std::nullopt},
    // D then C: A B E F; the shown D's follower E is at 2.
    {"the shown page, then the one before it", 3, std::nullopt, {3, 2}, 4, 2, std::nullopt},
    {"the page before search goes", 0, 3, {0, 2}, 4, 0, std::nullopt},
    {"the page before search moves down twice", 0, 4, {0, 2}, 4, 0, 2},
    {"the page before search stays", 0, 1, {3}, 5, 0, 1},
};

}  // namespace

TEST(PageIndexAdjustment, KeepsTheShownAndRememberedPagesThroughRemovals) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto adjusted = PageIndexAdjustment::apply({c.currentPage, c.pageBeforeSearch},
                                                         PageMutationResult{c.removed}, c.pageCountAfter);
        EXPECT_EQ(adjusted.currentPage, c.expectedPage);
        EXPECT_EQ(adjusted.pageBeforeSearch, c.expectedPageBeforeSearch);
    }
}
