#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Models/LaunchItemSearch.hpp"
#include "Models/LaunchItemTextCache.hpp"
#include "Models/LaunchPage.hpp"
#include "Models/TilioLaunchSort.hpp"

namespace tilio {

struct LaunchItemSearchResult {
    LaunchItem item;
    LaunchItemSearchMatch match;
};

// The visible, non-folder items in walking order with their prepared terms,
// as parallel arrays read in order by each keystroke. Valid while the pages
// are left alone and the cache's generation is `generation`; after a change
// of the pages it can be brought up to date with LaunchItemOrdering::updatedSearchCandidates().
struct LaunchItemSearchCandidates {
    std::vector<const LaunchItem*> items;
    std::vector<Uuid> ids;
    std::vector<LaunchItemTextCache::Entry*> entries;
    std::vector<LaunchItemTextCache::TermRanges> ranges;  // into the cache's terms
    // What a keystroke reads of every item: the character masks of its
    // primary terms and of its other terms, which rule most items out, and
    // where its primary terms are. `ranges` is read only for the other groups.
    struct Scan {
        std::uint64_t primaryMask = 0;
        std::uint64_t othersMask = 0;
        std::uint32_t primaryFirst = 0;
        std::uint32_t primaryCount = 0;
    };
    std::vector<Scan> scans;
    std::vector<std::int64_t> sortIndexes;  // the items' own, so that ranking reads no item
    // Each entry's name sort key and its first bytes, taken when a search first
    // ranks the item (so that ranking reads no entry); cleared with the entry.
    struct SortKey {
        std::uint64_t start = 0;
        const std::string* key = nullptr;
    };
    mutable std::vector<SortKey> sortKeys;
    const SearchTermGroup* terms = nullptr;
    std::uint64_t generation = 0;

    std::size_t size() const { return items.size(); }
    void add(const LaunchItem& item, LaunchItemTextCache::Entry& entry, const LaunchItemTextCache::TermRanges& ranges);
    void reserve(std::size_t count);
    // The ranges of the item at `index`, with its scan.
    void setRanges(std::size_t index, const LaunchItemTextCache::TermRanges& itemRanges);
};

// Items of the layout by reference: valid while the pages are left alone.
using LaunchItemRefs = std::vector<const LaunchItem*>;

// The read side of the layout: pages in page order, the flat lists of the
// five orders, search results. All sorts are stable.
class LaunchItemOrdering {
public:
    static constexpr std::int64_t localizedNamesScoreOffset = 32;
    static constexpr std::int64_t metadataScoreOffset = 120;

    // Custom name when set (also when empty), else the display name.
    static const std::string& shownName(const LaunchItem& item) {
        return item.customDisplayName ? *item.customDisplayName : item.displayName;
    }
    // Shown names compared as file names are listed: <0, 0 or >0.
    static int localizedNameCompare(const LaunchItem& a, const LaunchItem& b);

    static std::vector<const LaunchPage*> orderedPages(const std::vector<LaunchPage>& pages);

    // Visible, non-folder items that match the query, in walking order (pages in
    // page order, items in stored order), with the first term group that matched.
    static std::vector<LaunchItemSearchResult> searchMatches(const std::vector<LaunchPage>& pages,
                                                             std::string_view query, LaunchItemTextCache& cache);

    // Every item a search looks at, in walking order, prepared in `cache`.
    static LaunchItemSearchCandidates searchCandidates(const std::vector<LaunchPage>& pages,
                                                       LaunchItemTextCache& cache);
    // The same, reusing what `previous` (made before the pages changed) holds
    // for items whose texts did not change: those not in `textsChanged`, or,
    // without that list, those whose texts equal their entry's.
    static LaunchItemSearchCandidates updatedSearchCandidates(const std::vector<LaunchPage>& pages,
                                                              LaunchItemTextCache& cache,
                                                              LaunchItemSearchCandidates previous,
                                                              const std::vector<Uuid>* textsChanged);
    // The search results of a non-empty query over prepared candidates, in
    // score order and then in the order's rule.
    static LaunchItemRefs sortedSearchResultRefs(const LaunchItemSearchCandidates& candidates, TilioLaunchSort sort,
                                                 std::string_view trimmedQuery);
    static std::vector<LaunchItem> sortedSearchResults(const LaunchItemSearchCandidates& candidates,
                                                       TilioLaunchSort sort, std::string_view trimmedQuery);

    // The flat list of an order: search results by score when `trimmedQuery` is
    // not empty, else every visible application (folder members included, folders
    // never) page by page; then sorted by the order's rule (none for the default order).
    static LaunchItemRefs sortedVisibleItemRefs(const std::vector<LaunchPage>& pages, TilioLaunchSort sort,
                                                std::string_view trimmedQuery, LaunchItemTextCache& cache);
    static std::vector<LaunchItem> sortedVisibleItems(const std::vector<LaunchPage>& pages, TilioLaunchSort sort,
                                                      std::string_view trimmedQuery, LaunchItemTextCache& cache);

    // Consecutive pieces of `size`; none for a size below 1 or an empty list.
    static std::vector<std::vector<LaunchItem>> chunked(const std::vector<LaunchItem>& items, std::int64_t size);
    static std::vector<std::vector<LaunchItem>> chunkedCopies(const LaunchItemRefs& items, std::int64_t size);
    // Piece `index` of chunked(items, size), copied; empty when there is no such piece.
    static std::vector<LaunchItem> chunk(const LaunchItemRefs& items, std::int64_t size, std::int64_t index);
    static std::int64_t chunkCount(std::size_t itemCount, std::int64_t size);
    static std::vector<LaunchItem> materialized(const LaunchItemRefs& items);
};

}  // namespace tilio
