/*
 * Tests for the cache that turns a launch item's searched texts into prepared match entries over a
 * shared pool of terms. `outcome` runs a fixed set of queries against each of an entry's three
 * term groups and adds the name sort key, so two caches can be compared result for result. The
 * first test changes one field at a time and checks that a searched-text change prepares exactly
 * one new entry and any other change prepares none, whether the entry was first made in the cache
 * or in an adopted snapshot. The second test checks that compacting the term pool in `beginPass`
 * leaves every entry's results the same without preparing anything again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItemTextCache.hpp"

using namespace tilio;

namespace {

LaunchItem benchApp() {
    LaunchItem item;
    item.id = Uuid::random();
    item.displayName = "Bench App 7";
    item.bundleName = "Bench App 7";  // texts equal to the display name are kept once
    // The first localized name repeats the display name, so changes that touch only one copy, such
    // as a swap or a new display name, still have to count as a change.
    item.localizedDisplayNames = std::vector<std::string>{"Bench App 7", "基准应用 7"};
    item.bundleIdentifier = "org.tilio.bench.app7";
    item.url = "file:///Applications/Bench%20App%207.app/";
    return item;
}

// What an entry gives for every query: the score of each of its term groups, and its sort key.
struct Outcome {
    // Filled query by query, three groups each: the 8 queries below give 24 slots, with an empty
    // optional wherever a group has no match.
    std::vector<std::optional<LaunchItemSearchMatch>> scores;
    std::string sortKey;
    bool operator==(const Outcome&) const = default;
};

Outcome outcome(LaunchItemTextCache& cache, const LaunchItem& item) {
    // The queries mix words the item already has, words that only the changes bring in ("quokka",
    // "wombat"), the start of the second localized name, part of the bundle identifier, a lone
    // digit and a two-letter prefix, so each kind of change moves at least one score.
    static const std::vector<std::string> typed = {"bench", "quokka", "app 7", "基准", "tilio", "wombat", "7", "ba"};
    Outcome result;
    // `prepared` returns the cache's entry for the item, preparing it if needed; the ranges index
    // into `cache.terms()`, the pool that every entry shares.
    const auto& ranges = cache.prepared(item).ranges();
    for (const auto& text : typed) {
        const auto query = LaunchItemSearchQuery::fromNormalizedText(normalizedSearchText(text));
        for (const auto* range : {&ranges.primary, &ranges.localized, &ranges.metadata})
            result.scores.push_back(match(query, cache.terms(), range->first, range->count, 0, true, true));
    }
    result.sortKey = cache.nameSortKey(item);
    return result;
}

struct TextChange {
    const char* name;
    std::function<void(LaunchItem&)> change;
    // Only the url and the version/category changes set this to false: they must cause no new
    // preparation.
    bool searchedTextsChange = true;
};

}  // namespace

// An entry made for an item's texts is made again for any change of a searched
// text (presence, emptiness, order and texts shared with the display name
// included) and for nothing else; either way it gives what a new cache gives.
TEST(LaunchItemTextCache, AnEntryFollowsEveryChangeOfTheSearchedTextsAndOnlyThose) {
    // Puts the query word behind 150 characters of filler, with 200 more after it.
    const std::string longText = std::string(150, 'x') + " quokka " + std::string(200, 'y');
    const std::vector<TextChange> changes = {
        {"custom name set", [](auto& i) { i.customDisplayName = "Quokka"; }},
        {"custom name set empty", [](auto& i) { i.customDisplayName = std::string(); }},
        {"custom name equal to the display name", [](auto& i) { i.customDisplayName = i.displayName; }},
        {"display name", [](auto& i) { i.displayName = "Quokka 7"; }},
        {"display name, its shared copies kept", [](auto& i) { i.displayName = "Wombat"; }},
        {"display name emptied", [](auto& i) { i.displayName.clear(); }},
        {"bundle name", [](auto& i) { i.bundleName = "Quokka"; }},
        {"bundle name removed", [](auto& i) { i.bundleName.reset(); }},
        {"bundle name emptied", [](auto& i) { i.bundleName = std::string(); }},
        {"bundle identifier, long", [&](auto& i) { i.bundleIdentifier = longText; }},
        {"bundle identifier equal to the display name", [](auto& i) { i.bundleIdentifier = i.displayName; }},
        {"bundle identifier removed", [](auto& i) { i.bundleIdentifier.reset(); }},
        {"localized name", [](auto& i) { (*i.localizedDisplayNames)[1] = "Quokka"; }},
        {"localized name, long", [&](auto& i) { (*i.localizedDisplayNames)[0] = longText; }},
        {"localized names swapped",
         [](auto& i) { std::swap((*i.localizedDisplayNames)[0], (*i.localizedDisplayNames)[1]); }},
        {"localized name added", [](auto& i) { i.localizedDisplayNames->push_back("Bench App 7"); }},
        {"localized names emptied", [](auto& i) { i.localizedDisplayNames->clear(); }},
        {"localized names removed", [](auto& i) { i.localizedDisplayNames.reset(); }},
        {"url", [](auto& i) { i.url = "file:///Applications/Other.app/"; }, false},
        {"version and category", [](auto& i) {
             i.version = "2.0";
             i.applicationCategory = "public.app-category.games";
         }, false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        const auto before = benchApp();
        // `after` starts as a copy of `before`, so each case differs from the base item by its own
        // change alone.
        auto after = before;
        change.change(after);
        for (bool prepareFirstInBackground : {false, true}) {
            SCOPED_TRACE(prepareFirstInBackground ? "first made in a snapshot" : "first made in the cache");
            LaunchItemTextCache cache;
            cache.beginPass();
            if (prepareFirstInBackground) {
                // The snapshot lists `before` as unprepared; it is prepared apart from the cache
                // and only then adopted.
                auto snapshot = cache.snapshotOfUnprepared(std::vector<LaunchItem>{before});
                snapshot.prepare();
                cache.adopt(snapshot);
            }
            // Counted after adoption, so the next check can show that reading `before` reuses the
            // adopted entry.
            const auto made = cache.preparations();
            EXPECT_EQ(outcome(cache, before), [&] {
                LaunchItemTextCache fresh;
                return outcome(fresh, before);
            }());
            if (prepareFirstInBackground) {
                EXPECT_EQ(cache.preparations(), made);
            }
            const auto preparations = cache.preparations();
            const auto changed = outcome(cache, after);
            // Exactly one preparation for a change of a searched text, and none for the url or
            // version/category changes.
            EXPECT_EQ(cache.preparations() - preparations, change.searchedTextsChange ? 1u : 0u);
            LaunchItemTextCache fresh;
            EXPECT_EQ(changed, outcome(fresh, after));
            // Unchanged since: nothing is made again.
            EXPECT_EQ(cache.snapshotOfUnprepared(std::vector<LaunchItem>{after}).size(), 0u);
        }
    }
}

// When most of the shared terms are no longer used they are laid out anew;
// every entry kept gives what it gave before, and nothing is made again.
TEST(LaunchItemTextCache, CompactingTheSharedTermsKeepsWhatEachEntryGives) {
    std::vector<LaunchItem> items;
    for (int i = 0; i < 600; ++i) {
        auto item = benchApp();
        item.displayName = "Bench App " + std::to_string(i);
        item.bundleName = item.displayName;
        (*item.localizedDisplayNames)[0] = item.displayName;
        // Every third item (i = 0, 3, 6, ...) has no localized names, so the cache holds entries
        // of two shapes.
        if (i % 3 == 0) item.localizedDisplayNames.reset();
        items.push_back(item);
    }
    LaunchItemTextCache cache;
    cache.beginPass();
    for (const auto& item : items) (void)cache.prepared(item);
    // Renamed twice over: two thirds of the terms are left unused.
    for (const char* name : {"Quokka", "Wombat"})
        for (auto& item : items) {
            // Item 5, for example, becomes "Quokka Bench App 5" and then "Wombat Bench App 5";
            // each rename prepares a new entry and leaves the old entry's terms unused.
            item.customDisplayName = std::string(name) + " " + item.displayName;
            (void)cache.prepared(item);
        }
    const auto generation = cache.generation();
    const auto before = cache.terms().size();
    // Compaction happens in `beginPass`; a changed generation shows the terms were laid out anew.
    cache.beginPass();
    ASSERT_NE(cache.generation(), generation);
    ASSERT_LT(cache.terms().size(), before / 2);
    const auto preparations = cache.preparations();
    // Samples every seventh item, 86 of the 600 (indices 0 through 595), each in its latest
    // renamed state.
    for (std::size_t i = 0; i < items.size(); i += 7) {
        SCOPED_TRACE(items[i].displayName);
        LaunchItemTextCache fresh;
        EXPECT_EQ(outcome(cache, items[i]), outcome(fresh, items[i]));
    }
    // Reading the kept entries, and reading them after compaction, must prepare nothing.
    EXPECT_EQ(cache.preparations(), preparations);
}
