// The store's search, orders and visible pages against a plain reference
// implementation (every text normalised and scored afresh on each call, whole
// item copies everywhere), over randomised layouts with mixed scripts,
// decomposed and full-width characters, hidden items, folders and members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Platform/Text/TextServices.hpp"
#include "Stores/PageLayout.hpp"
#include "Support/TilioNotificationName.hpp"
#include "StoreTestSupport.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// --- the reference -------------------------------------------------------------

bool referenceIsSeparator(const std::string& cluster) {
    // Only the cluster's first code point decides; U8_NEXT reads it and gives a negative value for
    // ill-formed bytes, which is then treated as U+FFFD.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(cluster.data());
    std::int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, static_cast<std::int32_t>(cluster.size()), c);
    if (c < 0) c = 0xFFFD;
    // Whitespace, and any character whose general category is punctuation or symbol, separates
    // tokens; letters, digits and marks do not, and an emoji such as 🙂, an other symbol, counts as
    // a separator.
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
    switch (u_charType(c)) {
        case U_CONNECTOR_PUNCTUATION: case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION:
        case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION: case U_OTHER_PUNCTUATION: case U_MATH_SYMBOL:
        case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
            return true;
        default:
            return false;
    }
}

std::vector<std::string> referenceTokens(const std::string& text) {
    // Separator clusters end the current token and are dropped, so runs of separators and leading
    // or trailing ones give no empty tokens: "Visual - Code" gives "Visual" and "Code".
    std::vector<std::string> tokens;
    std::string current;
    for (const auto& cluster : TextServices::graphemeClusters(text)) {
        if (referenceIsSeparator(cluster)) {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += cluster;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

std::string referenceNormalized(const std::string& text) {
    // The same text under the same locale gives the same result: do each once.
    static std::map<std::string, std::string> done;
    const auto key = TextServices::currentLocale() + '\n' + text;
    if (auto found = done.find(key); found != done.end()) return found->second;
    // Folding comes first, then lowercasing, trimming and composition to NFC, so composed and
    // decomposed spellings end in the same form.
    return done[key] = TextServices::nfc(TextServices::trimmed(TextServices::lowercased(
        TextServices::fold(text, TextServices::FoldOptions{}))));
}

// Characters as numbers: each cluster's composed form, numbered in first-seen order.
struct ReferenceCharacters {
    // Per-cluster numbers of a text, and the numbers of the clusters that start a token.
    std::vector<std::uint32_t> characters, initials;
};

ReferenceCharacters referenceCharacters(const std::string& text) {
    // numbers is shared by all texts, so equal composed clusters in a query and a term get equal
    // numbers.
    static std::map<std::string, std::uint32_t> numbers;
    static std::map<std::string, ReferenceCharacters> done;
    if (auto found = done.find(text); found != done.end()) return found->second;
    // The entry is created before it is filled, then returned by value.
    auto& result = done[text];
    bool atTokenStart = true;
    for (const auto& cluster : TextServices::graphemeClusters(text)) {
        const auto composed = TextServices::nfc(cluster);
        // On a first call, "ab cd" gives characters 0, 1, 2, 3, 4, the space being 2, and initials
        // 0 and 3.
        const auto number = numbers.try_emplace(composed, static_cast<std::uint32_t>(numbers.size())).first->second;
        result.characters.push_back(number);
        // Separators are numbered like any cluster but never become initials; the cluster after
        // one does.
        if (referenceIsSeparator(cluster)) {
            atTokenStart = true;
        } else if (atTokenStart) {
            result.initials.push_back(number);
            atTokenStart = false;
        }
    }
    return result;
}

// Each text is offered whole and also word by word, so a query can match either.
std::vector<std::string> withTokens(const std::vector<std::string>& texts) {
    std::vector<std::string> terms;
    for (const auto& text : texts) {
        terms.push_back(text);
        for (auto& token : referenceTokens(text)) terms.push_back(token);
    }
    return terms;
}

std::optional<std::int64_t> referenceMatch(const std::vector<std::string>& queryTokens,
                                           const std::vector<std::string>& rawTerms, std::int64_t offset,
                                           bool fuzzy, bool substring) {
    std::vector<std::string> terms;
    std::unordered_set<std::string> seen;
    // Terms are normalised, and empty ones and repeats of the same composed form dropped; with
    // none left the item cannot match on this kind of name.
    for (const auto& raw : rawTerms) {
        auto text = referenceNormalized(raw);
        if (!text.empty() && seen.insert(TextServices::nfc(text)).second) terms.push_back(text);
    }
    if (terms.empty()) return std::nullopt;
    std::int64_t total = offset;
    // Every query token must match some term, taking its lowest score over the terms; one
    // unmatched token fails the whole match. The total is the offset plus each token's best:
    // offset 32 with tokens scoring 2 and 5 gives 39.
    for (const auto& token : queryTokens) {
        const auto q = referenceCharacters(token);
        std::optional<std::int64_t> best;
        for (const auto& term : terms) {
            const auto t = referenceCharacters(term);
            const auto score = searchScore(t.characters, t.initials, q.characters, fuzzy, substring);
            // Lower is better: the smallest score wins.
            if (score && (!best || *score < *best)) best = score;
        }
        if (!best) return std::nullopt;
        total += *best;
    }
    return total;
}

const std::string& shown(const LaunchItem& item) { return LaunchItemOrdering::shownName(item); }

// Ties in every sort fall back to this locale-aware comparison of the shown names.
bool referenceNameBefore(const LaunchItem& a, const LaunchItem& b) {
    return TextServices::localizedStandardCompare(shown(a), shown(b)) < 0;
}

// Sorts are stable and run on the match or page order, so equal items keep it; defaultOrder leaves
// it untouched.
void referenceSort(std::vector<LaunchItem>& items, TilioLaunchSort sort) {
    switch (sort) {
        case TilioLaunchSort::defaultOrder:
            return;
        case TilioLaunchSort::alphabetical:
            std::stable_sort(items.begin(), items.end(), referenceNameBefore);
            return;
        case TilioLaunchSort::recent:
            std::stable_sort(items.begin(), items.end(), [](const LaunchItem& a, const LaunchItem& b) {
                // Equal dates, both missing included, fall back to the name; an item never opened
                // goes after every opened one; later dates come first.
                if (a.lastOpenedAt == b.lastOpenedAt) return referenceNameBefore(a, b);
                if (!b.lastOpenedAt) return true;
                if (!a.lastOpenedAt) return false;
                return *a.lastOpenedAt > *b.lastOpenedAt;
            });
            return;
        case TilioLaunchSort::mostUsed:
            std::stable_sort(items.begin(), items.end(), [](const LaunchItem& a, const LaunchItem& b) {
                // More opens first, then by name.
                if (a.openCount != b.openCount) return a.openCount > b.openCount;
                return referenceNameBefore(a, b);
            });
            return;
        case TilioLaunchSort::recentlyAdded:
            std::stable_sort(items.begin(), items.end(), [](const LaunchItem& a, const LaunchItem& b) {
                // Later added dates first, then by name.
                if (a.addedAt != b.addedAt) return a.addedAt > b.addedAt;
                return referenceNameBefore(a, b);
            });
            return;
    }
}

std::vector<LaunchItem> referenceSortedVisibleItems(const std::vector<LaunchPage>& pages, TilioLaunchSort sort,
                                                    const std::string& trimmedQuery) {
    std::vector<LaunchItem> items;
    // Without a query the list is every visible non-folder item, folder members included, page by
    // page in page order and by sortIndex within a page.
    if (trimmedQuery.empty()) {
        for (const auto* page : LaunchItemOrdering::orderedPages(pages)) {
            std::vector<LaunchItem> pageItems;
            for (const auto& item : page->items)
                if (!item.isHidden && item.kind != LaunchItemKind::folder) pageItems.push_back(item);
            std::stable_sort(pageItems.begin(), pageItems.end(),
                             [](const LaunchItem& a, const LaunchItem& b) { return a.sortIndex < b.sortIndex; });
            items.insert(items.end(), pageItems.begin(), pageItems.end());
        }
    } else {
        const auto normalized = referenceNormalized(trimmedQuery);
        const auto tokens = referenceTokens(normalized);
        // A query of separators only, such as "-", has no tokens and matches nothing.
        if (tokens.empty()) return {};
        // Bundle identifiers are searched only for queries of at least three clusters after
        // normalising: "com.ex" can match there, "ed" cannot.
        const bool metadata = TextServices::graphemeCount(normalized) >= 3;
        std::vector<std::pair<LaunchItem, std::int64_t>> matches;
        for (const auto* page : LaunchItemOrdering::orderedPages(pages)) {
            for (const auto& item : page->items) {
                if (item.isHidden || item.kind == LaunchItemKind::folder) continue;
                std::vector<std::string> primary, localized, identifier;
                if (item.customDisplayName) primary.push_back(*item.customDisplayName);
                primary.push_back(item.displayName);
                if (item.bundleName) primary.push_back(*item.bundleName);
                if (item.localizedDisplayNames) localized = *item.localizedDisplayNames;
                if (item.bundleIdentifier) identifier.push_back(*item.bundleIdentifier);
                // Names are tried in tiers, each only if the one before failed: primary names with
                // fuzzy and substring matching at offset 0, then localized names with neither at
                // offset 32, then the identifier at offset 120, a later tier adding its offset to
                // the score.
                auto score = referenceMatch(tokens, withTokens(primary), 0, true, true);
                if (!score) score = referenceMatch(tokens, withTokens(localized), 32, false, false);
                if (!score && metadata) score = referenceMatch(tokens, withTokens(identifier), 120, false, false);
                if (score) matches.emplace_back(item, *score);
            }
        }
        // Matches sort by score, then sortIndex, then name, the stable sort keeping page order for
        // remaining ties.
        std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
            if (a.second != b.second) return a.second < b.second;
            if (a.first.sortIndex != b.first.sortIndex) return a.first.sortIndex < b.first.sortIndex;
            return referenceNameBefore(a.first, b.first);
        });
        for (auto& match : matches) items.push_back(std::move(match.first));
    }
    // The chosen sort then reorders the matches.
    referenceSort(items, sort);
    return items;
}

// `items`: referenceSortedVisibleItems() of the pages, the sort and the trimmed query.
std::vector<std::vector<LaunchItem>> referenceVisiblePages(const std::vector<LaunchPage>& pages,
                                                           const std::vector<LaunchItem>& items,
                                                           const std::string& query, std::int64_t pageSize,
                                                           TilioLaunchSort sort) {
    // A page size below 1 counts as 1, so the size 0 used by the checks puts one item on each
    // page.
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(pageSize, 1));
    std::vector<std::vector<LaunchItem>> result;
    // The trimmed query is tested here; with the default sort and no query, the pages' root items
    // are shown as arranged rather than the sorted list.
    if (sort == TilioLaunchSort::defaultOrder && TextServices::trimmed(query).empty()) {
        for (const auto* page : LaunchItemOrdering::orderedPages(pages)) result.push_back(page->rootItems());
        return result;
    }
    // Otherwise the list is cut into pages of that size: 10 items at size 7 give pages of 7 and 3,
    // and no items give no pages.
    for (std::size_t start = 0; start < items.size(); start += size)
        result.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                            items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + size)));
    return result;
}

// --- random layouts ------------------------------------------------------------

const std::vector<std::string> words{
    "Café", "Cafe\xCC\x81", "studio", "STUDIO", "Übersetzer", "Pokémon", "Editor", "editor", "Visual", "Code",
    "Photo", "Mail", "Notes", "Crème", "Música", "Señal", "İstanbul", "ISTANBUL", "Ωμέγα", "ΣΟΦΊΑ", "Straße",
    "ＦＵＬＬ", "ｈａｌｆ", "ｶﾀｶﾅ", "微信", "网易云音乐", "写真編集", "カレンダー", "계산기", "Zoë", "Atlas",
    "App2", "App10", "x", "Ꭰꭰ", "🙂", "a‍b", "Ǆemal", "ﬁle", "Ａ１", "Ⅻ", "ⓐⓑ", "e\xCC\x81\xCC\xA3"};
// Every separator here is whitespace, punctuation or a symbol, so each splits tokens.
const std::vector<std::string> separators{" ", "-", " – ", ".", "_", "  ", "/", "(", ") ", "+", "\t", "·"};

std::string randomName(std::mt19937& random) {
    // A name is one word plus up to two more, each after a separator; one in five gets a number
    // below 30 and one in nine surrounding spaces, for trimming.
    std::string name = words[random() % words.size()];
    const int parts = static_cast<int>(random() % 3);
    for (int i = 0; i < parts; ++i) name += separators[random() % separators.size()] + words[random() % words.size()];
    if (random() % 5 == 0) name += " " + std::to_string(random() % 30);
    if (random() % 9 == 0) name = " " + name + " ";
    return name;
}

std::vector<LaunchPage> randomLayout(std::mt19937& random, int count) {
    std::vector<LaunchPage> pages;
    std::vector<std::size_t> pageOrder;
    for (int i = 0; i < count; ++i) {
        // A new page every 20 items, numbered 0 to 5 at random so page numbers tie and leave gaps;
        // half of them start with a folder.
        if (i % 20 == 0) {
            pages.push_back(LaunchPage{Uuid::random(), static_cast<std::int64_t>(random() % 6), {}});
            if (random() % 2) {
                LaunchItem folder;
                folder.id = Uuid::random();
                folder.kind = LaunchItemKind::folder;
                folder.displayName = randomName(random);
                folder.sortIndex = static_cast<std::int64_t>(random() % 20);
                pages.back().items.push_back(folder);
            }
        }
        auto& page = pages.back();
        LaunchItem item;
        item.id = Uuid::random();
        item.displayName = randomName(random);
        // About one item in three has a bundle name, half of the time equal to its display name.
        if (random() % 3 == 0) item.bundleName = random() % 2 ? item.displayName : randomName(random);
        // About one in six has a custom name, and one in eight of those is empty.
        if (random() % 6 == 0) item.customDisplayName = random() % 8 ? randomName(random) : std::string();
        if (random() % 3 == 0) {
            std::vector<std::string> localized;
            for (int k = static_cast<int>(random() % 3); k >= 0; --k) localized.push_back(randomName(random));
            item.localizedDisplayNames = localized;
        }
        // Identifiers draw on 50 numbers and the first 8 words, so different items can share one.
        if (random() % 2) item.bundleIdentifier = "com.example." + std::to_string(random() % 50) + "." + words[random() % 8];
        item.isHidden = random() % 15 == 0;
        // Item numbers run 0 to 24, so siblings often tie.
        item.sortIndex = static_cast<std::int64_t>(random() % 25);
        // Only a page whose first item is a folder gets members, about one item in four.
        if (page.items.size() > 0 && page.items.front().kind == LaunchItemKind::folder && random() % 4 == 0)
            item.parentID = page.items.front().id;
        // About one item in three is never opened, and dates take only four values, so ties are
        // common.
        if (random() % 3) item.lastOpenedAt = Date{static_cast<double>(random() % 4)};
        item.openCount = static_cast<std::int64_t>(random() % 4);
        item.addedAt = Date{static_cast<double>(random() % 5)};
        // Each item gets its own file url.
        item.url = "file:///Applications/" + std::to_string(i) + ".app/";
        page.items.push_back(std::move(item));
    }
    // An empty page numbered 3 may join the layout, possibly tied with another page.
    if (random() % 2) pages.push_back(LaunchPage{Uuid::random(), 3, {}});  // an empty page
    return pages;
}

std::vector<std::string> randomQueries(std::mt19937& random) {
    // Fixed queries cover empty, blank and separator-only input, case, composed and decomposed
    // accents, Turkish dotted and dotless i, Greek, full-width forms, CJK, misspellings, digits,
    // identifier pieces and several words.
    std::vector<std::string> queries{"", "  ", "-", "c", "C", "ca", "cafe", "café", "cafe\xCC\x81", "CAFÉ", "st",
                                     "studio ed", "ed", "istanbul", "ı", "İ", "σοφ", "full", "ｆｕｌｌ", "微", "微信",
                                     "カレ", "app1", "app 2", "vsl", "vsual", "notse", "com.ex", "exa", "13",
                                     "ǆ", "fi", "🙂", " a ", "zz", "studio p", "atlas code mail"};
    for (int i = 0; i < 6; ++i) {
        auto name = randomName(random);
        // Six more queries are prefixes of random names, 1 to 6 bytes long.
        queries.push_back(name.substr(0, std::min<std::size_t>(name.size(), 1 + random() % 6)));
    }
    return queries;
}

const std::vector<TilioLaunchSort> sorts{TilioLaunchSort::defaultOrder, TilioLaunchSort::alphabetical,
                                         TilioLaunchSort::recent, TilioLaunchSort::mostUsed,
                                         TilioLaunchSort::recentlyAdded};

// Ids alone give a shorter failure message before the full comparison.
std::vector<std::vector<Uuid>> ids(const std::vector<std::vector<LaunchItem>>& pages) {
    std::vector<std::vector<Uuid>> result;
    for (const auto& page : pages) {
        result.emplace_back();
        for (const auto& item : page) result.back().push_back(item.id);
    }
    return result;
}

std::vector<Uuid> ids(const std::vector<LaunchItem>& items) {
    std::vector<Uuid> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

// Every way the store shows its items, against the reference.
void expectStoreMatchesReference(TilioStore& store, const std::vector<std::string>& queries) {
    // The pages are read once, before any query is set, and every expectation below is built from
    // this copy.
    const auto pages = store.pages();
    for (const auto& query : queries) {
        SCOPED_TRACE("query \"" + query + "\"");
        // The store gets the raw query, while the reference is given it trimmed.
        store.setSearchQuery(query);
        const auto trimmed = TextServices::trimmed(query);
        for (auto sort : sorts) {
            SCOPED_TRACE(std::string(rawValue(sort)));
            const auto items = referenceSortedVisibleItems(pages, sort, trimmed);
            // Sizes 35, 7 and 0 cover a large page, short pages and the clamp of 0 to one item per
            // page.
            for (std::int64_t size : {35, 7, 0}) {
                const auto expected = referenceVisiblePages(pages, items, query, size, sort);
                const auto visible = store.visiblePages(size, sort);
                ASSERT_EQ(ids(visible), ids(expected)) << "page size " << size;
                ASSERT_EQ(visible, expected);
                // One page at a time, as the grid asks for them.
                ASSERT_EQ(store.visiblePageCount(size, sort), static_cast<std::int64_t>(expected.size()));
                // The first, middle and last pages are checked singly; when there are no pages,
                // size() - 1 wraps to the largest size_t and the bound check skips it.
                for (std::size_t index : {std::size_t{0}, expected.size() / 2, expected.size() - 1, expected.size()})
                    if (index < expected.size()) {
                        ASSERT_EQ(store.visiblePage(static_cast<std::int64_t>(index), size, sort), expected[index]);
                    }
                // One past the last page and -1 both give an empty page.
                ASSERT_TRUE(store.visiblePage(static_cast<std::int64_t>(expected.size()), size, sort).empty());
                ASSERT_TRUE(store.visiblePage(-1, size, sort).empty());
            }
        }
        std::vector<LaunchItem> expectedItems;
        // Without a query visibleItems is the pages' root items in page order; with one it is the
        // matches in default order.
        if (trimmed.empty()) {
            for (const auto* page : LaunchItemOrdering::orderedPages(pages)) {
                auto roots = page->rootItems();
                expectedItems.insert(expectedItems.end(), roots.begin(), roots.end());
            }
        } else {
            expectedItems = referenceSortedVisibleItems(pages, TilioLaunchSort::defaultOrder, trimmed);
        }
        ASSERT_EQ(ids(store.visibleItems()), ids(expectedItems));
    }
}

}  // namespace

TEST(SearchEquivalence, ResultsOrdersAndPagesMatchTheReferenceOnRandomLayouts) {
    // The value is copied because setenv may overwrite the string getenv points to.
    const char* previous = std::getenv("LC_ALL");
    const std::string saved = previous ? previous : "";
    // Turkish lower-cases I to dotless ı, so ASCII names are not simply lower-cased there.
    for (auto [seed, locale] : {std::pair{1u, "en_US.UTF-8"}, {2u, "de_DE.UTF-8"}, {3u, "tr_TR.UTF-8"}}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + locale);
        setenv("LC_ALL", locale, 1);
        std::mt19937 random(seed);
        StoreHarness harness;
        // Items at 0, 20, ..., 140 each start a page, giving eight pages plus perhaps the empty
        // one.
        harness.loadStore(randomLayout(random, 150));
        const auto queries = randomQueries(random);
        expectStoreMatchesReference(*harness.store, queries);

        // After layout changes: a rename, a hidden item, a move; then the same again.
        auto& store = *harness.store;
        std::vector<Uuid> applications;
        for (const auto& page : store.pages())
            for (const auto& item : page.items)
                if (item.kind == LaunchItemKind::application && !item.isHidden && !item.parentID)
                    applications.push_back(item.id);
        // The three changes below need three visible root applications.
        ASSERT_GE(applications.size(), 3u);
        store.renameItem(applications[0], randomName(random));
        // A name mixing full-width letters and an accent.
        store.renameItem(applications[1], "Ｃａｆé Studio");
        for (const auto& page : store.pages())
            for (const auto& item : page.items)
                if (item.id == applications[2]) store.hideItem(item);
        // Lets the work the store scheduled after these changes finish before comparing again.
        harness.scheduler.runUntilIdle();
        expectStoreMatchesReference(store, queries);
    }
    // LC_ALL is put back as it was, or removed if it was unset.
    if (previous)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// A search typed before the background preparation of the names has ended
// finishes that preparation itself; the preparation ending later changes nothing.
TEST(SearchEquivalence, SearchesBeforeTheBackgroundPreparationEndsMatchTheReference) {
    std::mt19937 random(4);
    StoreHarness harness;
    harness.storage->stored = randomLayout(random, 150);
    harness.makeStore();
    // Background work is held, so the name preparation stays queued while everything else runs.
    harness.scheduler.holdBackgroundWork(true);
    harness.store->prepareCachedApplicationsForPresentation();
    harness.scheduler.runUntilIdle();
    ASSERT_EQ(harness.scheduler.pendingBackgroundTasks(), 1u);  // the preparation, not yet run
    const auto queries = randomQueries(random);
    // Two searches run while the preparation is still pending.
    expectStoreMatchesReference(*harness.store, {queries[3], queries[7]});
    harness.scheduler.holdBackgroundWork(false);
    harness.scheduler.runUntilIdle();
    // The preparation then runs, and every query must still match.
    expectStoreMatchesReference(*harness.store, queries);
}

// Searches between layout operations of every kind, including a reload of
// the file with renamed items: the store brings what it gathered for the
// last search up to date rather than gathering it anew, with the same results.
TEST(SearchEquivalence, SearchesBetweenLayoutOperationsMatchTheReference) {
    std::mt19937 random(5);
    StoreHarness harness;
    harness.loadStore(randomLayout(random, 150));
    auto& store = *harness.store;
    const auto queries = randomQueries(random);
    // Four of the queries, the last of them a random prefix.
    const std::vector<std::string> some{queries[4], queries[7], queries[22], queries.back()};
    // Root applications in page order, read afresh on each call so the indexes follow each
    // operation's result.
    const auto roots = [&] {
        std::vector<Uuid> ids;
        for (const auto* page : LaunchItemOrdering::orderedPages(store.pages()))
            for (const auto& item : page->rootItems())
                if (item.kind == LaunchItemKind::application) ids.push_back(item.id);
        return ids;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"rename", [&] { store.renameItem(roots()[5], "Ｃａｆé " + randomName(random)); }},
        {"move to another page", [&] { store.moveRootItem(roots()[0], 2, 3); }},
        {"reorder", [&] { store.reorder(roots()[2], 9); }},
        {"drop onto another item", [&] { store.dropRootItem(roots()[1], roots()[6]); }},
        {"two renames", [&] {
             store.renameItem(roots()[3], randomName(random));
             store.renameItem(roots()[8], randomName(random));
         }},
        {"hide", [&] {
             for (const auto& page : store.pages())
                 for (const auto& item : page.items)
                     if (item.id == roots()[4]) return store.hideItem(item);
         }},
        {"reload with renamed items", [&] {
             auto pages = store.pages();
             for (auto& page : pages)
                 for (auto& item : page.items)
                     if (random() % 10 == 0) item.displayName = randomName(random);
             harness.storage->stored = pages;
             // The notification makes the store read the stored pages again, and running the
             // scheduler completes the reload.
             harness.center.post(TilioNotificationName::pagesDidChangeExternally);
             harness.scheduler.runUntilIdle();
         }},
        {"reload with one more item", [&] {
             auto pages = store.pages();
             // A copy of the first application on page 0, made a new visible root item with its
             // own id and name and numbered 99.
             auto added = *std::find_if(pages[0].items.begin(), pages[0].items.end(),
                                        [](const LaunchItem& item) { return item.kind == LaunchItemKind::application; });
             added.id = Uuid::random();
             added.displayName = randomName(random);
             added.parentID.reset();
             added.isHidden = false;
             added.sortIndex = 99;
             pages[0].items.push_back(added);
             harness.storage->stored = pages;
             harness.center.post(TilioNotificationName::pagesDidChangeExternally);
             harness.scheduler.runUntilIdle();
         }},
        {"rename after reload", [&] { store.renameItem(roots()[7], randomName(random)); }},
    };
    expectStoreMatchesReference(store, some);
    // After each operation the same four queries are checked against the reference.
    for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        operation();
        expectStoreMatchesReference(store, some);
    }
}
