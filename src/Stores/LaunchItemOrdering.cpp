#include "Stores/LaunchItemOrdering.hpp"

#include <algorithm>

#include "Stores/PageLayout.hpp"
#include "Platform/TextServices.hpp"

namespace tilio {
namespace {

struct Row {
    const LaunchItem* item;
    std::int64_t score = 0;
    std::string key;  // sort key of the shown name
};

bool nameBefore(const Row& a, const Row& b) { return a.key < b.key; }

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

// Matches in walking order; the caller brackets the cache pass.
std::vector<Row> matchRows(const std::vector<LaunchPage>& pages, std::string_view query, LaunchItemTextCache& cache) {
    const auto normalized = normalizedSearchText(query);
    const auto prepared = LaunchItemSearchQuery::fromNormalizedText(normalized);
    if (prepared.tokens.empty()) return {};
    const bool searchesMetadata = TextServices::graphemeCount(normalized) >= 3;

    std::vector<Row> rows;
    for (const auto* page : LaunchItemOrdering::orderedPages(pages)) {
        for (const auto& item : page->items) {
            if (item.isHidden || item.kind == LaunchItemKind::folder) continue;
            const auto& terms = cache.searchTerms(item);
            auto found = match(prepared, terms.primary, 0, true, true);
            if (!found)
                found = match(prepared, terms.localized, LaunchItemOrdering::localizedNamesScoreOffset, false, false);
            if (!found && searchesMetadata)
                found = match(prepared, terms.metadata, LaunchItemOrdering::metadataScoreOffset, false, false);
            if (found) rows.push_back({&item, found->score, {}});
        }
    }
    return rows;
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

std::vector<LaunchItemSearchResult> LaunchItemOrdering::searchMatches(const std::vector<LaunchPage>& pages,
                                                                      std::string_view query,
                                                                      LaunchItemTextCache& cache) {
    cache.beginPass();
    std::vector<LaunchItemSearchResult> results;
    for (const auto& row : matchRows(pages, query, cache)) results.push_back({*row.item, {row.score}});
    cache.endPass();
    return results;
}

std::vector<LaunchItem> LaunchItemOrdering::sortedVisibleItems(const std::vector<LaunchPage>& pages,
                                                               TilioLaunchSort sort, std::string_view trimmedQuery,
                                                               LaunchItemTextCache& cache) {
    cache.beginPass();
    std::vector<Row> rows;
    if (!trimmedQuery.empty()) {
        rows = matchRows(pages, trimmedQuery, cache);
    } else {
        for (const auto* page : orderedPages(pages)) {
            const auto first = rows.size();
            for (const auto& item : page->items)
                if (!item.isHidden && item.kind != LaunchItemKind::folder) rows.push_back({&item, 0, {}});
            std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(),
                             [](const Row& a, const Row& b) { return a.item->sortIndex < b.item->sortIndex; });
        }
    }

    if (!trimmedQuery.empty() || sort != TilioLaunchSort::defaultOrder)
        for (auto& row : rows) row.key = cache.nameSortKey(*row.item);
    if (!trimmedQuery.empty()) {
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.score != b.score) return a.score < b.score;
            if (a.item->sortIndex != b.item->sortIndex) return a.item->sortIndex < b.item->sortIndex;
            return nameBefore(a, b);
        });
    }
    sortRows(rows, sort);

    std::vector<LaunchItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(*row.item);
    cache.endPass();
    return items;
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
