#include "Stores/LaunchItemOrdering.hpp"

#include <algorithm>

#include "Stores/PageLayout.hpp"
#include "Platform/TextServices.hpp"

namespace tilio {
namespace {

struct Row {
    const LaunchItem* item;
    LaunchItemTextCache::Entry* entry = nullptr;
    std::int64_t score = 0;
    const std::string* key = nullptr;  // sort key of the shown name
};

bool nameBefore(const Row& a, const Row& b) { return *a.key < *b.key; }

void sortRows(std::vector<Row>& rows, TilioLaunchSort sort) {
    switch (sort) {
        case TilioLaunchSort::defaultOrder:
            return;
        case TilioLaunchSort::alphabetical:
            std::stable_sort(rows.begin(), rows.end(), nameBefore);
            return;
        case TilioLaunchSort::recent:
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                const auto& x = a.item->lastOpenedAt;
                const auto& y = b.item->lastOpenedAt;
                if (x == y) return nameBefore(a, b);
                if (!y) return true;
                if (!x) return false;
                return *x > *y;
            });
            return;
        case TilioLaunchSort::mostUsed:
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (a.item->openCount != b.item->openCount) return a.item->openCount > b.item->openCount;
                return nameBefore(a, b);
            });
            return;
        case TilioLaunchSort::recentlyAdded:
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (a.item->addedAt != b.item->addedAt) return a.item->addedAt > b.item->addedAt;
                return nameBefore(a, b);
            });
            return;
    }
}

// Matches in walking order.
std::vector<Row> matchRows(const LaunchItemSearchCandidates& index, std::string_view query) {
    const auto normalized = normalizedSearchText(query);
    const auto prepared = LaunchItemSearchQuery::fromNormalizedText(normalized);
    if (prepared.tokens.empty()) return {};
    const bool searchesMetadata = TextServices::graphemeCount(normalized) >= 3;

    std::vector<Row> rows;
    for (const auto& candidate : index.candidates) {
        const auto& entry = *candidate.entry;
        const auto& terms = entry.terms();
        const auto tryGroup = [&](const LaunchItemTextCache::TermRange& range, std::int64_t offset, bool fuzzy) {
            if (!mayMatch(prepared, range.mask, fuzzy)) return std::optional<LaunchItemSearchMatch>();
            return match(prepared, terms, range.first, range.count, offset, fuzzy, fuzzy);
        };
        auto found = tryGroup(entry.primary(), 0, true);
        if (!found) found = tryGroup(entry.localized(), LaunchItemOrdering::localizedNamesScoreOffset, false);
        if (!found && searchesMetadata)
            found = tryGroup(entry.metadata(), LaunchItemOrdering::metadataScoreOffset, false);
        if (found) rows.push_back({candidate.item, candidate.entry, found->score, nullptr});
    }
    return rows;
}

LaunchItemRefs refsOf(const std::vector<Row>& rows) {
    LaunchItemRefs items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(row.item);
    return items;
}

}  // namespace

int LaunchItemOrdering::localizedNameCompare(const LaunchItem& a, const LaunchItem& b) {
    return TextServices::localizedStandardCompare(shownName(a), shownName(b));
}

std::vector<const LaunchPage*> LaunchItemOrdering::orderedPages(const std::vector<LaunchPage>& pages) {
    std::vector<const LaunchPage*> ordered;
    for (auto index : PageLayout::pageOrder(pages)) ordered.push_back(&pages[index]);
    return ordered;
}

LaunchItemSearchCandidates LaunchItemOrdering::searchCandidates(const std::vector<LaunchPage>& pages,
                                                                LaunchItemTextCache& cache) {
    LaunchItemSearchCandidates index;
    cache.beginPass();
    for (const auto* page : orderedPages(pages))
        for (const auto& item : page->items)
            if (!item.isHidden && item.kind != LaunchItemKind::folder)
                index.candidates.push_back({&item, &cache.prepared(item)});
    cache.endPass();
    return index;
}

std::vector<LaunchItemSearchResult> LaunchItemOrdering::searchMatches(const std::vector<LaunchPage>& pages,
                                                                      std::string_view query,
                                                                      LaunchItemTextCache& cache) {
    std::vector<LaunchItemSearchResult> results;
    for (const auto& row : matchRows(searchCandidates(pages, cache), query))
        results.push_back({*row.item, {row.score}});
    return results;
}

LaunchItemRefs LaunchItemOrdering::sortedSearchResultRefs(const LaunchItemSearchCandidates& candidates,
                                                          TilioLaunchSort sort, std::string_view trimmedQuery) {
    auto rows = matchRows(candidates, trimmedQuery);
    for (auto& row : rows) row.key = &row.entry->nameSortKey(*row.item);
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.item->sortIndex != b.item->sortIndex) return a.item->sortIndex < b.item->sortIndex;
        return nameBefore(a, b);
    });
    sortRows(rows, sort);
    return refsOf(rows);
}

std::vector<LaunchItem> LaunchItemOrdering::sortedSearchResults(const LaunchItemSearchCandidates& candidates,
                                                                TilioLaunchSort sort, std::string_view trimmedQuery) {
    return materialized(sortedSearchResultRefs(candidates, sort, trimmedQuery));
}

LaunchItemRefs LaunchItemOrdering::sortedVisibleItemRefs(const std::vector<LaunchPage>& pages, TilioLaunchSort sort,
                                                         std::string_view trimmedQuery, LaunchItemTextCache& cache) {
    if (!trimmedQuery.empty()) return sortedSearchResultRefs(searchCandidates(pages, cache), sort, trimmedQuery);

    std::vector<Row> rows;
    for (const auto* page : orderedPages(pages)) {
        const auto first = rows.size();
        for (const auto& item : page->items)
            if (!item.isHidden && item.kind != LaunchItemKind::folder) rows.push_back({&item, nullptr, 0, nullptr});
        std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(),
                         [](const Row& a, const Row& b) { return a.item->sortIndex < b.item->sortIndex; });
    }
    if (sort != TilioLaunchSort::defaultOrder) {
        cache.beginPass();
        for (auto& row : rows) row.key = &cache.nameSortKey(*row.item);
        cache.endPass();
        sortRows(rows, sort);
    }
    return refsOf(rows);
}

std::vector<LaunchItem> LaunchItemOrdering::sortedVisibleItems(const std::vector<LaunchPage>& pages,
                                                               TilioLaunchSort sort, std::string_view trimmedQuery,
                                                               LaunchItemTextCache& cache) {
    return materialized(sortedVisibleItemRefs(pages, sort, trimmedQuery, cache));
}

std::vector<LaunchItem> LaunchItemOrdering::materialized(const LaunchItemRefs& items) {
    std::vector<LaunchItem> copies;
    copies.reserve(items.size());
    for (const auto* item : items) copies.push_back(*item);
    return copies;
}

std::int64_t LaunchItemOrdering::chunkCount(std::size_t itemCount, std::int64_t size) {
    if (size <= 0) return 0;
    const auto step = static_cast<std::size_t>(size);
    return static_cast<std::int64_t>((itemCount + step - 1) / step);
}

std::vector<LaunchItem> LaunchItemOrdering::chunk(const LaunchItemRefs& items, std::int64_t size, std::int64_t index) {
    if (index < 0 || index >= chunkCount(items.size(), size)) return {};
    const auto start = static_cast<std::size_t>(index) * static_cast<std::size_t>(size);
    const auto end = std::min(items.size(), start + static_cast<std::size_t>(size));
    std::vector<LaunchItem> piece;
    piece.reserve(end - start);
    for (auto i = start; i < end; ++i) piece.push_back(*items[i]);
    return piece;
}

std::vector<std::vector<LaunchItem>> LaunchItemOrdering::chunkedCopies(const LaunchItemRefs& items, std::int64_t size) {
    std::vector<std::vector<LaunchItem>> pieces;
    const auto count = chunkCount(items.size(), size);
    pieces.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index) pieces.push_back(chunk(items, size, index));
    return pieces;
}

std::vector<std::vector<LaunchItem>> LaunchItemOrdering::chunked(const std::vector<LaunchItem>& items,
                                                                 std::int64_t size) {
    std::vector<std::vector<LaunchItem>> pieces;
    if (size <= 0) return pieces;
    const auto step = static_cast<std::size_t>(size);
    for (std::size_t start = 0; start < items.size(); start += step) {
        const auto end = std::min(items.size(), start + step);
        pieces.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                            items.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return pieces;
}

}  // namespace tilio
