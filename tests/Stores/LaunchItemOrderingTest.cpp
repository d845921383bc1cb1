/*
 * Tests LaunchItemOrdering, which lists a layout's visible applications, folder members included
 * and folders and hidden items left out, in one of five sorts, finds them by a search query, and
 * orders search results by score, then slot, then name. Names are compared as shown, through
 * shownName and a file-name-like comparison, and every call is given a LaunchItemTextCache. The
 * helpers find an item by display name and set its usage fields, so each sort has known inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "Stores/LaunchItemOrdering.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Uses shownName, so a custom name appears in place of the display name.
std::vector<std::string> names(const std::vector<LaunchItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(LaunchItemOrdering::shownName(item));
    return result;
}

// Finds the first item with this display name across all pages and folders; throwing makes a
// misspelled name fail the test instead of changing nothing.
LaunchItem& named(std::vector<LaunchPage>& pages, const std::string& name) {
    for (auto& page : pages)
        for (auto& item : page.items)
            if (item.displayName == name) return item;
    throw std::runtime_error("no item " + name);
}

// An empty opened value means the item was never opened.
void usage(std::vector<LaunchPage>& pages, const std::string& name, std::optional<double> opened, int count,
           double added) {
    auto& item = named(pages, name);
    item.lastOpenedAt = opened ? std::optional<Date>(Date{*opened}) : std::nullopt;
    item.openCount = count;
    item.addedAt = Date{added};
}

}  // namespace

TEST(LaunchItemOrdering, FiveOrdersOfTheVisibleApplications) {
    // One page: five applications, Chess, folder F holding Maps, and hidden Secret.
    auto pages = makeLayout({{"Notes", "Calendar", "Mail", "Books", "Chess", "F[Maps]", "~Secret"}});
    usage(pages, "Notes", 300, 2, 10);
    usage(pages, "Calendar", std::nullopt, 0, 30);
    usage(pages, "Mail", 500, 5, 20);
    usage(pages, "Books", std::nullopt, 0, 30);
    usage(pages, "Chess", 300, 5, 5);
    usage(pages, "Maps", std::nullopt, 0, 1);

    // Mail, opened at 500, leads the recent order and never-opened items follow all opened ones;
    // most used ranks open counts 5, then 2, then 0; recently added runs from date 30 down to Maps
    // at 1.
    const std::vector<std::pair<TilioLaunchSort, std::vector<std::string>>> cases = {
        // Folder members stand among the page's items by their own sort index; folders and hidden items never show.
        {TilioLaunchSort::defaultOrder, {"Notes", "Maps", "Calendar", "Mail", "Books", "Chess"}},
        {TilioLaunchSort::alphabetical, {"Books", "Calendar", "Chess", "Mail", "Maps", "Notes"}},
        {TilioLaunchSort::recent, {"Mail", "Chess", "Notes", "Books", "Calendar", "Maps"}},
        {TilioLaunchSort::mostUsed, {"Chess", "Mail", "Notes", "Books", "Calendar", "Maps"}},
        {TilioLaunchSort::recentlyAdded, {"Books", "Calendar", "Mail", "Notes", "Chess", "Maps"}},
    };
    // One cache serves all five sorts.
    LaunchItemTextCache cache;
    for (const auto& [sort, expected] : cases) {
        // rawValue names the sort in failure messages.
        SCOPED_TRACE(std::string(rawValue(sort)));
        EXPECT_EQ(names(LaunchItemOrdering::sortedVisibleItems(pages, sort, "", cache)), expected);
    }

    // The shown name is what is compared: a custom name moves the item.
    named(pages, "Notes").customDisplayName = "Agenda";
    EXPECT_EQ(names(LaunchItemOrdering::sortedVisibleItems(pages, TilioLaunchSort::alphabetical, "", cache)).front(),
              "Agenda");
}

TEST(LaunchItemOrdering, NamesCompareLikeFileNames) {
    auto pages = makeLayout({{"App 10", "app 2", "App 1", "Zed", "\xC3\x84rger"}});
    LaunchItemTextCache cache;
    // Numbers inside names compare by value (App 1, app 2, App 10), letter case is ignored, and
    // the non-ASCII name is placed before Zed.
    EXPECT_EQ(names(LaunchItemOrdering::sortedVisibleItems(pages, TilioLaunchSort::alphabetical, "", cache)),
              (std::vector<std::string>{"App 1", "app 2", "App 10", "\xC3\x84rger", "Zed"}));
}

TEST(LaunchItemOrdering, SearchResultsOrderByScoreThenSlotThenName) {
    auto pages = makeLayout({{"Calculator", "Chess", "Color Picker"}});
    // Slots are set in reverse of name order, so the default order visibly follows them.
    named(pages, "Calculator").sortIndex = 9;
    named(pages, "Chess").sortIndex = 5;
    named(pages, "Color Picker").sortIndex = 2;
    LaunchItemTextCache cache;

    const auto matches = LaunchItemOrdering::searchMatches(pages, "c", cache);
    ASSERT_EQ(matches.size(), 3u);
    // Calculator scores 13 and the other two 8.
    EXPECT_EQ(matches[0].match.score, 13);
    EXPECT_EQ(matches[1].match.score, 8);
    EXPECT_EQ(matches[2].match.score, 8);
    // Lower scores come first: Color Picker and Chess tie at 8 and split by slot, 2 before 5, then
    // Calculator at 13.
    EXPECT_EQ(names(LaunchItemOrdering::sortedVisibleItems(pages, TilioLaunchSort::defaultOrder, "c", cache)),
              (std::vector<std::string>{"Color Picker", "Chess", "Calculator"}));
    // Alphabetical order ignores scores once items match.
    EXPECT_EQ(names(LaunchItemOrdering::sortedVisibleItems(pages, TilioLaunchSort::alphabetical, "c", cache)),
              (std::vector<std::string>{"Calculator", "Chess", "Color Picker"}));
}

// Many results, with slots close together (few distinct scores and slots,
// many ties broken by name, then by walking order) and far apart (up to the
// ends of the range), against a plain stable sort of the matches.
TEST(LaunchItemOrdering, ManySearchResultsOrderByScoreThenSlotThenNameWhateverTheSlots) {
    const std::vector<std::pair<const char*, std::function<std::int64_t(std::size_t)>>> slotPatterns{
        {"a few slots", [](std::size_t i) { return static_cast<std::int64_t>(i % 3); }},
        {"slots of a page", [](std::size_t i) { return static_cast<std::int64_t>((i * 7) % 35); }},
        {"slots far apart", [](std::size_t i) { return static_cast<std::int64_t>(i % 5) * 1'000'000'007; }},
        {"the ends of the range",
         [](std::size_t i) {
             // Values at both ends of the 64-bit range check that slots order correctly across the
             // whole range.
             return i % 3 == 0   ? std::numeric_limits<std::int64_t>::min()
                    : i % 3 == 1 ? std::numeric_limits<std::int64_t>::max()
                                 : std::int64_t{-1};
         }},
    };
    // Repeated words give many matches that tie on score and slot, so names and then walking order
    // decide.
    const std::vector<std::string> words{"Code", "Coder", "Cocoa", "Acorn", "Disco", "Chess 2", "Chess 10", "code"};
    for (const auto& [pattern, slot] : slotPatterns) {
        SCOPED_TRACE(pattern);
        std::vector<std::string> shown;
        // (i * 5) % 8 visits all eight words, since 5 and 8 share no factor, so 150 items hold
        // each word about 19 times.
        for (std::size_t i = 0; i < 150; ++i) shown.push_back(words[(i * 5) % words.size()]);
        auto pages = makeLayout({shown});
        for (std::size_t i = 0; i < pages[0].items.size(); ++i) pages[0].items[i].sortIndex = slot(i);
        LaunchItemTextCache cache;

        // The reference is a stable sort of searchMatches' own result, so keys that tie completely
        // keep the order searchMatches gave.
        auto expected = LaunchItemOrdering::searchMatches(pages, "co", cache);
        // Checks that enough items matched to exercise the sort.
        ASSERT_GT(expected.size(), 100u);
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            if (a.match.score != b.match.score) return a.match.score < b.match.score;
            if (a.item.sortIndex != b.item.sortIndex) return a.item.sortIndex < b.item.sortIndex;
            return LaunchItemOrdering::localizedNameCompare(a.item, b.item) < 0;
        });
        std::vector<Uuid> expectedIds;
        for (const auto& match : expected) expectedIds.push_back(match.item.id);
        std::vector<Uuid> sortedIds;
        for (const auto& item : LaunchItemOrdering::sortedVisibleItems(pages, TilioLaunchSort::defaultOrder, "co", cache))
            sortedIds.push_back(item.id);
        EXPECT_EQ(sortedIds, expectedIds);
    }
}

TEST(LaunchItemOrdering, SearchTriesTheTermGroupsInTurn) {
    auto pages = makeLayout({{"Safari", "Sound Recorder", "Tool", "~Hidden", "Qq[Member]"}});
    // Renamed so its name shares nothing with the queries; only its bundle identifier
    // com.example.tool can match.
    named(pages, "Tool").displayName = "Xyz";
    named(pages, "Xyz").bundleIdentifier = "com.example.tool";
    // Localized names are another group to search: Tonaufnahme lets "ton" find Sound Recorder at
    // 44.
    named(pages, "Safari").localizedDisplayNames = std::vector<std::string>{"Safary"};
    named(pages, "Sound Recorder").localizedDisplayNames = std::vector<std::string>{"Tonaufnahme"};
    LaunchItemTextCache cache;
    const auto search = [&](const std::string& query) {
        std::vector<std::pair<std::string, std::int64_t>> found;
        for (const auto& result : LaunchItemOrdering::searchMatches(pages, query, cache))
            found.emplace_back(result.item.displayName, result.match.score);
        return found;
    };
    using Found = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(search("sa"), (Found{{"Safari", 8}}));
    EXPECT_EQ(search("exa"), (Found{{"Xyz", 128}}));  // only the bundle identifier matches
    EXPECT_EQ(search("ex"), (Found{}));                // too short for the identifier
    EXPECT_EQ(search("ton"), (Found{{"Sound Recorder", 44}}));
    EXPECT_EQ(search("safary"), (Found{{"Safari", 80}}));  // the poor primary score is kept
    EXPECT_EQ(search("mem"), (Found{{"Member", 7}}));      // members are searched, folders are not
    // Qq is the folder itself, which is not searched.
    EXPECT_EQ(search("qq"), (Found{}));
    EXPECT_EQ(search("hidden"), (Found{}));
    // A query of punctuation alone matches nothing.
    EXPECT_EQ(search("?!"), (Found{}));

    // The cache follows renames between keystrokes.
    named(pages, "Safari").customDisplayName = "Browser";
    // "bro" now finds Safari through its custom name, scoring 8 like the other prefix matches
    // above.
    EXPECT_EQ(search("bro"), (Found{{"Safari", 8}}));
}

TEST(LaunchItemOrdering, ChunkedCutsConsecutivePieces) {
    const auto items = makeLayout({numbered("a", 5)})[0].items;
    // A piece size of 0 gives no pieces.
    EXPECT_TRUE(LaunchItemOrdering::chunked(items, 0).empty());
    EXPECT_TRUE(LaunchItemOrdering::chunked({}, 3).empty());
    // Five items in pieces of 2 give sizes 2, 2 and 1, the last holding a4.
    const auto pieces = LaunchItemOrdering::chunked(items, 2);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[2].size(), 1u);
    EXPECT_EQ(pieces[2][0].displayName, "a4");
}
