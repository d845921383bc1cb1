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

// Matches in walking order.
std::vector<Row> matchRows(const LaunchItemSearchCandidates& index, std::string_view query) {
    const auto normalized = normalizedSearchText(query);
    const auto prepared = LaunchItemSearchQuery::fromNormalizedText(normalized);
    if (prepared.tokens.empty()) return {};
    const bool searchesMetadata = TextServices::graphemeCount(normalized) >= 3;

    std::vector<Row> rows;
    const auto& terms = index.terms;
    for (const auto& candidate : index.candidates) {
        auto found = match(prepared, terms, candidate.primary.first, candidate.primary.count, 0, true, true);
        if (!found)
            found = match(prepared, terms, candidate.localized.first, candidate.localized.count,
                          LaunchItemOrdering::localizedNamesScoreOffset, false, false);
        if (!found && searchesMetadata)
            found = match(prepared, terms, candidate.metadata.first, candidate.metadata.count,
                          LaunchItemOrdering::metadataScoreOffset, false, false);
        if (found) rows.push_back({candidate.item, candidate.entry, found->score, {}});
    }
    return rows;
}

std::vector<LaunchItem> itemsOf(const std::vector<Row>& rows) {
    std::vector<LaunchItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(*row.item);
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
    std::size_t characters = 0, terms = 0;
    for (const auto* page : orderedPages(pages)) {
        for (const auto& item : page->items) {
            if (item.isHidden || item.kind == LaunchItemKind::folder) continue;
            auto& entry = cache.prepared(item);
            for (const auto* group : {&entry.terms().primary, &entry.terms().localized, &entry.terms().metadata}) {
                characters += group->characterCount();
                terms += group->size();
            }
            index.candidates.push_back({&item, &entry, {}, {}, {}});
        }
    }
    cache.endPass();
    index.terms.reserve(characters, terms);
    const auto add = [&](const SearchTermGroup& group) {
        const auto first = index.terms.append(group);
        return LaunchItemSearchCandidates::Range{static_cast<std::uint32_t>(first),
                                                 static_cast<std::uint32_t>(group.size())};
    };
    for (auto& candidate : index.candidates) {
        const auto& groups = candidate.entry->terms();
        candidate.primary = add(groups.primary);
        candidate.localized = add(groups.localized);
        candidate.metadata = add(groups.metadata);
    }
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

std::vector<LaunchItem> LaunchItemOrdering::sortedSearchResults(const LaunchItemSearchCandidates& candidates,
                                                                TilioLaunchSort sort, std::string_view trimmedQuery) {
    auto rows = matchRows(candidates, trimmedQuery);
    for (auto& row : rows) row.key = row.entry->nameSortKey(*row.item);
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.item->sortIndex != b.item->sortIndex) return a.item->sortIndex < b.item->sortIndex;
        return nameBefore(a, b);
    });
    sortRows(rows, sort);
    return itemsOf(rows);
}

std::vector<LaunchItem> LaunchItemOrdering::sortedVisibleItems(const std::vector<LaunchPage>& pages,
                                                               TilioLaunchSort sort, std::string_view trimmedQuery,
                                                               LaunchItemTextCache& cache) {
    if (!trimmedQuery.empty()) return sortedSearchResults(searchCandidates(pages, cache), sort, trimmedQuery);

    std::vector<Row> rows;
    for (const auto* page : orderedPages(pages)) {
        const auto first = rows.size();
        for (const auto& item : page->items)
            if (!item.isHidden && item.kind != LaunchItemKind::folder) rows.push_back({&item, nullptr, 0, {}});
        std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(),
                         [](const Row& a, const Row& b) { return a.item->sortIndex < b.item->sortIndex; });
    }
    if (sort != TilioLaunchSort::defaultOrder) {
        cache.beginPass();
        for (auto& row : rows) row.key = cache.nameSortKey(*row.item);
        cache.endPass();
        sortRows(rows, sort);
    }
    return itemsOf(rows);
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
