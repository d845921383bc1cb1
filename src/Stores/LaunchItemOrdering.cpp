/*
 * Builds the flat lists a launcher shows: visible items page by page, or search results, put in
 * one of five orders and cut into fixed-size pieces. Search goes through
 * LaunchItemSearchCandidates, parallel arrays built by searchCandidates() or patched by
 * updatedSearchCandidates(). matchRows() walks those arrays once per query and turns matches into
 * Row records. Rows carry the few values ranking needs, so sortByScore() and sortRows() compare
 * them without touching items or cache entries. Candidates hold only while the pages and the
 * cache's generation and terms store are those recorded in them.
 */
#include "Stores/LaunchItemOrdering.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "Stores/PageLayout.hpp"
#include "Platform/Text/TextServices.hpp"

namespace tilio {
namespace {

// One item while it is matched and ranked. The sorts move these small records rather than items.
struct Row {
    const LaunchItem* item;
    LaunchItemTextCache::Entry* entry = nullptr;
    std::int64_t score = 0;
    std::int64_t sortIndex = 0;
    const std::string* key = nullptr;  // sort key of the shown name
    std::uint64_t keyStart = 0;        // its first bytes, so most comparisons read no string
    std::uint32_t position = 0;        // before a sort: rows that compare equal keep their order
    std::uint32_t candidate = 0;       // of a search result: its index in the candidates

    // Packs the first eight bytes big-endian and pads short keys with zero bytes, so comparing
    // keyStart as an unsigned number orders like comparing those bytes: "Maps" gives
    // 0x4D61707300000000. The key is held by pointer, so the string must outlive the row.
    void setKey(const std::string& sortKey) {
        key = &sortKey;
        keyStart = 0;
        for (std::size_t i = 0; i < 8; ++i)
            keyStart = keyStart << 8 | (i < sortKey.size() ? static_cast<unsigned char>(sortKey[i]) : 0u);
    }
};

// Decides by the packed first bytes and reads the full strings only when those agree, as for two
// keys sharing an eight-byte prefix.
bool nameBefore(const Row& a, const Row& b) {
    if (a.keyStart != b.keyStart) return a.keyStart < b.keyStart;
    return *a.key < *b.key;
}

// std::stable_sort without its scratch buffer, which at large layouts is a
// fresh mapping (and fresh page faults) on every keystroke.
template <typename Less>
void stableSort(std::vector<Row>::iterator first, std::vector<Row>::iterator last, Less less) {
    // Numbers each row by its place before sorting, so the wrapped comparator can break ties on
    // that number and keep std::sort stable. Each tie costs two calls of less.
    std::uint32_t position = 0;
    for (auto row = first; row != last; ++row) row->position = position++;
    std::sort(first, last, [&](const Row& a, const Row& b) {
        if (less(a, b)) return true;
        if (less(b, a)) return false;
        return a.position < b.position;
    });
}

// Rows the rule finds equal keep their incoming order, which for search results is score order.
void sortRows(std::vector<Row>& rows, TilioLaunchSort sort) {
    switch (sort) {
        // Rows are left exactly as they came.
        case TilioLaunchSort::defaultOrder:
            return;
        case TilioLaunchSort::alphabetical:
            stableSort(rows.begin(), rows.end(), nameBefore);
            return;
        case TilioLaunchSort::recent:
            // Most recently opened first. Items never opened come after all opened ones, because x
            // == y has been ruled out, so a missing y means x is set. Equal dates, including two
            // never-opened items, go by name.
            stableSort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                const auto& x = a.item->lastOpenedAt;
                const auto& y = b.item->lastOpenedAt;
                if (x == y) return nameBefore(a, b);
                if (!y) return true;
                if (!x) return false;
                return *x > *y;
            });
            return;
        case TilioLaunchSort::mostUsed:
            // Higher openCount first, then by name.
            stableSort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (a.item->openCount != b.item->openCount) return a.item->openCount > b.item->openCount;
                return nameBefore(a, b);
            });
            return;
        case TilioLaunchSort::recentlyAdded:
            // Later addedAt first, then by name.
            stableSort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (a.item->addedAt != b.item->addedAt) return a.item->addedAt > b.item->addedAt;
                return nameBefore(a, b);
            });
            return;
    }
}

// Stable sort of search results by score, then the item's own index, then
// name. Both numbers usually span few values (scores are small, an index is
// a place on a page): one counting pass then puts each row in its run of
// equal numbers, and only rows within a run are compared, by name.
void sortByScore(std::vector<Row>& rows) {
    // Lower score first, then the lower item sortIndex, then the name.
    const auto less = [](const Row& a, const Row& b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.sortIndex != b.sortIndex) return a.sortIndex < b.sortIndex;
        return nameBefore(a, b);
    };
    // Below 64 rows the comparison sort is used directly.
    if (rows.size() < 64) return stableSort(rows.begin(), rows.end(), less);
    auto lowestScore = rows.front().score, highestScore = lowestScore;
    auto lowestIndex = rows.front().sortIndex, highestIndex = lowestIndex;
    for (const auto& row : rows) {
        lowestScore = std::min(lowestScore, row.score);
        highestScore = std::max(highestScore, row.score);
        lowestIndex = std::min(lowestIndex, row.sortIndex);
        highestIndex = std::max(highestIndex, row.sortIndex);
    }
    // Number of distinct values from low to high. It is computed unsigned, so a span over the
    // whole int64 range wraps to 0 instead of overflowing.
    const auto span = [](std::int64_t low, std::int64_t high) {
        return static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;  // 0 when it wraps
    };
    const auto scores = span(lowestScore, highestScore), indexes = span(lowestIndex, highestIndex);
    // Counting is used only when there are at most 4·n + 4096 buckets, one per (score, index)
    // pair. The division keeps the check itself from overflowing. Example: with 1000 rows, scores
    // 0..40 (41 values) and indexes 0..35 (36 values) give 1476 buckets against a limit of 8096,
    // so the rows are counted.
    const auto bucketLimit = std::uint64_t{4} * rows.size() + 4096;
    if (scores == 0 || indexes == 0 || scores > bucketLimit || indexes > bucketLimit / scores)
        return stableSort(rows.begin(), rows.end(), less);

    // Buckets are numbered score-major, so bucket order is (score, sortIndex) order. With
    // lowestScore 0, lowestIndex 0 and indexes 36, score 2 with index 5 falls in bucket 2·36+5 =
    // 77.
    const auto bucket = [&](const Row& row) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(row.score) - static_cast<std::uint64_t>(lowestScore)) *
                                            indexes +
                                        (static_cast<std::uint64_t>(row.sortIndex) - static_cast<std::uint64_t>(lowestIndex)));
    };
    // These are kept per thread so their capacity survives between keystrokes. After the swap
    // below, `sorted` holds the caller's old buffer for next time.
    thread_local std::vector<std::uint32_t> starts;
    thread_local std::vector<Row> sorted;
    starts.assign(static_cast<std::size_t>(scores * indexes) + 1, 0);
    // Counts land one slot up, so that after the prefix sum starts[b] is the number of rows in
    // lower buckets, which is the first place of bucket b.
    for (const auto& row : rows) ++starts[bucket(row) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    sorted.resize(rows.size());
    // Rows are scattered in input order and each bucket's next place advances, so rows sharing a
    // bucket keep their order.
    for (const auto& row : rows) sorted[starts[bucket(row)]++] = row;
    rows.swap(sorted);
    // Walks runs of rows with equal score and sortIndex, since only these still need names to
    // decide.
    for (auto run = rows.begin(); run != rows.end();) {
        auto end = run + 1;
        while (end != rows.end() && end->score == run->score && end->sortIndex == run->sortIndex) ++end;
        if (end - run > 1) {
            // stableSort(run, end, nameBefore) with one comparison of the keys a pair.
            std::uint32_t position = 0;
            // Places restart at 0 in each run, because they only break ties inside it.
            for (auto row = run; row != end; ++row) row->position = position++;
            std::sort(run, end, [](const Row& a, const Row& b) {
                if (a.keyStart != b.keyStart) return a.keyStart < b.keyStart;
                if (const int order = a.key->compare(*b.key); order != 0) return order < 0;
                return a.position < b.position;
            });
        }
        run = end;
    }
}

// Matches in walking order, in place of what `rows` held.
void matchRows(const LaunchItemSearchCandidates& index, std::string_view query, std::vector<Row>& rows) {
    // The caller reuses `rows`, so it is cleared first. A query with no tokens, or no candidates,
    // then yields no rows.
    rows.clear();
    const auto normalized = normalizedSearchText(query);
    const auto prepared = LaunchItemSearchQuery::fromNormalizedText(normalized);
    if (prepared.tokens.empty() || index.size() == 0) return;
    // Metadata terms are searched only for normalized queries of three or more graphemes. Primary
    // and localized terms are searched for any query.
    const bool searchesMetadata = TextServices::graphemeCount(normalized) >= 3;

    const auto& terms = *index.terms;
    // Checks the group's mask and first characters before reading its terms. Only then is match()
    // run over the group's range with its score offset.
    const auto tryGroup = [&](const LaunchItemTextCache::TermRange& range, std::int64_t offset, bool fuzzy) {
        if (!mayMatch(prepared, range.mask, range.leads, fuzzy)) return std::optional<LaunchItemSearchMatch>();
        return match(prepared, terms, range.first, range.count, offset, fuzzy, fuzzy);
    };
    for (std::size_t i = 0; i < index.size(); ++i) {
        // What the groups' own masks would rule out (the fuzzy primary group
        // looks at no first characters), without reading their ranges.
        const auto& scan = index.scans[i];
        const bool primaryMayMatch = mayMatch(prepared, scan.primaryMask, true);
        if (!primaryMayMatch && !mayMatch(prepared, scan.othersMask, false)) continue;
        std::optional<LaunchItemSearchMatch> found;
        // Groups are tried in a fixed order: primary, then localized, then metadata. The first
        // group that matches gives the row its score.
        if (primaryMayMatch) found = match(prepared, terms, scan.primaryFirst, scan.primaryCount, 0, true, true);
        if (!found) {
            const auto& ranges = index.ranges[i];
            found = tryGroup(ranges.localized, LaunchItemOrdering::localizedNamesScoreOffset, false);
            if (!found && searchesMetadata)
                found = tryGroup(ranges.metadata, LaunchItemOrdering::metadataScoreOffset, false);
        }
        // The row's last field keeps i so that its candidate's cached sort key can be found later.
        if (found)
            rows.push_back({index.items[i], index.entries[i], found->score, index.sortIndexes[i], nullptr, 0, 0,
                            static_cast<std::uint32_t>(i)});
    }
}

// What a search and the visible lists take in: hidden items and folders are left out, while folder
// members are kept.
bool searched(const LaunchItem& item) { return !item.isHidden && item.kind != LaunchItemKind::folder; }

// Where ids stand in a list that mostly keeps its order: looked for just
// after the last one found, then through the whole list.
class IdFinder {
public:
    // Holds a reference, so the id list must outlive the finder.
    explicit IdFinder(const std::vector<Uuid>& ids) : ids_(ids) {}

    // Example with ids A B C D E F: find(B) sees B in the window 0..3 and moves next_ to 2.
    // find(A) then misses the window 2..5, is found at 0 by a full scan, and leaves next_ at 2.
    std::optional<std::size_t> find(const Uuid& id) {
        constexpr std::size_t lookahead = 4;
        for (std::size_t at = next_; at < std::min(ids_.size(), next_ + lookahead); ++at)
            if (ids_[at] == id) return found(at);
        // Every window miss counts. The first eight are answered by a linear scan, and later ones
        // by a map built once from the whole list.
        if (++misses_ <= 8) {
            for (std::size_t at = 0; at < ids_.size(); ++at)
                if (ids_[at] == id) return found(at);
            return std::nullopt;
        }
        if (positions_.empty())
            for (std::size_t at = ids_.size(); at-- > 0;) positions_[ids_[at]] = at;
        if (auto hit = positions_.find(id); hit != positions_.end()) return found(hit->second);
        return std::nullopt;
    }

private:
    std::size_t found(std::size_t at) {
        // next_ only moves forward, so an id found behind it does not pull the window back.
        if (at >= next_) next_ = at + 1;
        return at;
    }

    const std::vector<Uuid>& ids_;
    std::size_t next_ = 0;
    std::size_t misses_ = 0;
    std::unordered_map<Uuid, std::size_t> positions_;
};

}  // namespace

namespace {

// othersMask joins the localized and metadata masks. When it rules a query out, neither of those
// groups is read.
LaunchItemSearchCandidates::Scan scanOf(const LaunchItemTextCache::TermRanges& ranges) {
    return {ranges.primary.mask, ranges.localized.mask | ranges.metadata.mask, ranges.primary.first,
            ranges.primary.count};
}

}  // namespace

// Appends to each of the six arrays it fills, in step, so index i means the same item in each.
// sortKeys is not touched here; it is sized by the next search.
void LaunchItemSearchCandidates::add(const LaunchItem& item, LaunchItemTextCache::Entry& entry,
                                     const LaunchItemTextCache::TermRanges& termRanges) {
    items.push_back(&item);
    ids.push_back(item.id);
    entries.push_back(&entry);
    ranges.push_back(termRanges);
    scans.push_back(scanOf(termRanges));
    sortIndexes.push_back(item.sortIndex);
}

void LaunchItemSearchCandidates::reserve(std::size_t count) {
    items.reserve(count);
    ids.reserve(count);
    entries.reserve(count);
    ranges.reserve(count);
    scans.reserve(count);
    sortIndexes.reserve(count);
}

// Keeps scans[index] in step with ranges[index]. Writing ranges alone would leave the keystroke
// filter using the old masks.
void LaunchItemSearchCandidates::setRanges(std::size_t index, const LaunchItemTextCache::TermRanges& itemRanges) {
    ranges[index] = itemRanges;
    scans[index] = scanOf(itemRanges);
}

namespace {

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

// Pointers into `pages` in PageLayout::pageOrder order, valid while that vector is not changed.
std::vector<const LaunchPage*> LaunchItemOrdering::orderedPages(const std::vector<LaunchPage>& pages) {
    std::vector<const LaunchPage*> ordered;
    for (auto index : PageLayout::pageOrder(pages)) ordered.push_back(&pages[index]);
    return ordered;
}

LaunchItemSearchCandidates LaunchItemOrdering::searchCandidates(const std::vector<LaunchPage>& pages,
                                                                LaunchItemTextCache& cache) {
    LaunchItemSearchCandidates index;
    const auto ordered = orderedPages(pages);
    // The lists are sized once: at large layouts, each growth is fresh memory.
    std::size_t count = 0;
    for (const auto* page : ordered)
        count += static_cast<std::size_t>(std::count_if(page->items.begin(), page->items.end(), searched));
    index.reserve(count);
    // Entries are prepared between beginPass() and endPass(). The terms pointer and generation are
    // read after endPass() and record which cache state these candidates belong to.
    cache.beginPass();
    for (const auto* page : ordered)
        for (const auto& item : page->items)
            if (searched(item)) {
                auto& entry = cache.prepared(item);
                index.add(item, entry, entry.ranges());
            }
    cache.endPass();
    index.terms = &cache.terms();
    index.generation = cache.generation();
    return index;
}

LaunchItemSearchCandidates LaunchItemOrdering::updatedSearchCandidates(const std::vector<LaunchPage>& pages,
                                                                       LaunchItemTextCache& cache,
                                                                       LaunchItemSearchCandidates previous,
                                                                       const std::vector<Uuid>* textsChanged) {
    // A cache whose generation or terms store differ does not fit the saved entries and ranges, so
    // everything is rebuilt.
    if (previous.generation != cache.generation() || previous.terms != &cache.terms())
        return searchCandidates(pages, cache);
    std::vector<Uuid> changed;
    if (textsChanged) {
        // Copied and sorted so that each lookup below is a binary search.
        changed = *textsChanged;
        std::sort(changed.begin(), changed.end());
    }
    // `before` is the item's index in `previous`.
    const auto unchanged = [&](const LaunchItem& item, std::size_t before) {
        return textsChanged ? !std::binary_search(changed.begin(), changed.end(), item.id)
                            : previous.entries[before]->matches(item);
    };
    const auto ordered = orderedPages(pages);
    // The same items in the same order (after a rename, say): the lists are
    // brought up to date in place, as new ones would be fresh memory.
    std::size_t count = 0;
    // Compares the ids of searched items, in walking order, with previous.ids. The size check
    // after the loop also rules out extra old ids at the end.
    bool sameItems = true;
    for (const auto* page : ordered) {
        for (const auto& item : page->items) {
            if (!searched(item)) continue;
            if (count >= previous.size() || previous.ids[count] != item.id) {
                sameItems = false;
                break;
            }
            ++count;
        }
        if (!sameItems) break;
    }
    if (sameItems && count == previous.size()) {
        std::size_t at = 0;
        for (const auto* page : ordered)
            for (const auto& item : page->items) {
                if (!searched(item)) continue;
                // Item pointers and sortIndexes are rewritten for every item, since `previous`
                // points into the pages it was made from.
                previous.items[at] = &item;
                previous.sortIndexes[at] = item.sortIndex;
                if (!unchanged(item, at)) {
                    // The cached sort key points into the entry being replaced, so it is cleared
                    // and taken again on the next search.
                    if (at < previous.sortKeys.size()) previous.sortKeys[at] = {};
                    auto& entry = cache.prepared(item);
                    previous.entries[at] = &entry;
                    previous.setRanges(at, entry.ranges());
                }
                ++at;
            }
        // Recorded again after preparing, so the next update compares against the current cache
        // state.
        previous.terms = &cache.terms();
        previous.generation = cache.generation();
        return previous;
    }
    LaunchItemSearchCandidates index;
    index.reserve(previous.size());
    // IdFinder's look-ahead window finds ids fastest when they keep their order between layouts.
    IdFinder finder(previous.ids);
    for (const auto* page : ordered)
        for (const auto& item : page->items) {
            if (!searched(item)) continue;
            const auto before = finder.find(item.id);
            // A known item whose texts are unchanged keeps its previous entry and ranges without
            // calling the cache. New or changed items are prepared again.
            if (before && unchanged(item, *before)) {
                index.add(item, *previous.entries[*before], previous.ranges[*before]);
                continue;
            }
            auto& entry = cache.prepared(item);
            index.add(item, entry, entry.ranges());
        }
    index.terms = &cache.terms();
    index.generation = cache.generation();
    return index;
}

std::vector<LaunchItemSearchResult> LaunchItemOrdering::searchMatches(const std::vector<LaunchPage>& pages,
                                                                      std::string_view query,
                                                                      LaunchItemTextCache& cache) {
    std::vector<LaunchItemSearchResult> results;
    std::vector<Row> rows;
    // Candidates are built fresh on each call, and the rows stay in walking order, unsorted.
    matchRows(searchCandidates(pages, cache), query, rows);
    for (const auto& row : rows)
        results.push_back({*row.item, {row.score}});
    return results;
}

LaunchItemRefs LaunchItemOrdering::sortedSearchResultRefs(const LaunchItemSearchCandidates& candidates,
                                                          TilioLaunchSort sort, std::string_view trimmedQuery) {
    // Kept between keystrokes: at large layouts a new one would be fresh memory each time.
    thread_local std::vector<Row> rows;
    matchRows(candidates, trimmedQuery, rows);
    auto& keys = candidates.sortKeys;
    // sortKeys is filled lazily. A fresh or rebuilt candidate list starts with none, and a size
    // mismatch clears them all.
    if (keys.size() != candidates.size()) keys.assign(candidates.size(), {});
    for (auto& row : rows) {
        auto& known = keys[row.candidate];
        // A key taken earlier is reused. Otherwise it is read from the entry once and stored for
        // later keystrokes.
        if (known.key) {
            row.key = known.key;
            row.keyStart = known.start;
        } else {
            row.setKey(row.entry->sortKey());
            known = {row.keyStart, row.key};
        }
    }
    // Score order comes first, then the order's rule. The rule is stable, so rows it ties keep
    // score order, and with defaultOrder the result is pure score order.
    sortByScore(rows);
    sortRows(rows, sort);
    return refsOf(rows);
}

std::vector<LaunchItem> LaunchItemOrdering::sortedSearchResults(const LaunchItemSearchCandidates& candidates,
                                                                TilioLaunchSort sort, std::string_view trimmedQuery) {
    return materialized(sortedSearchResultRefs(candidates, sort, trimmedQuery));
}

LaunchItemRefs LaunchItemOrdering::sortedVisibleItemRefs(const std::vector<LaunchPage>& pages, TilioLaunchSort sort,
                                                         std::string_view trimmedQuery, LaunchItemTextCache& cache) {
    // A non-empty query builds candidates for this one call.
    if (!trimmedQuery.empty()) return sortedSearchResultRefs(searchCandidates(pages, cache), sort, trimmedQuery);

    std::vector<Row> rows;
    for (const auto* page : orderedPages(pages)) {
        const auto first = rows.size();
        for (const auto& item : page->items)
            if (searched(item)) rows.push_back({&item, nullptr, 0, item.sortIndex});
        stableSort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(),
                         [](const Row& a, const Row& b) { return a.sortIndex < b.sortIndex; });
    }
    // Name keys are taken only for the non-default orders, each of which compares names.
    if (sort != TilioLaunchSort::defaultOrder) {
        cache.beginPass();
        for (auto& row : rows) row.setKey(cache.nameSortKey(*row.item));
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

// Copies each referenced item, so the result no longer refers to the pages.
std::vector<LaunchItem> LaunchItemOrdering::materialized(const LaunchItemRefs& items) {
    std::vector<LaunchItem> copies;
    copies.reserve(items.size());
    for (const auto* item : items) copies.push_back(*item);
    return copies;
}

// Rounds up: 10 items in pieces of 4 give 3. A size of 0 or below gives 0.
std::int64_t LaunchItemOrdering::chunkCount(std::size_t itemCount, std::int64_t size) {
    if (size <= 0) return 0;
    const auto step = static_cast<std::size_t>(size);
    return static_cast<std::int64_t>((itemCount + step - 1) / step);
}

std::vector<LaunchItem> LaunchItemOrdering::chunk(const LaunchItemRefs& items, std::int64_t size, std::int64_t index) {
    // A negative index, an index past the end, or any size below 1 gives an empty piece, because
    // chunkCount() bounds the index.
    if (index < 0 || index >= chunkCount(items.size(), size)) return {};
    const auto start = static_cast<std::size_t>(index) * static_cast<std::size_t>(size);
    // The last piece may be short: 10 items, size 4 and index 2 give items 8 and 9.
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
    // Each piece comes from chunk(), so the cut matches chunked() over the same items.
    for (std::int64_t index = 0; index < count; ++index) pieces.push_back(chunk(items, size, index));
    return pieces;
}

std::vector<std::vector<LaunchItem>> LaunchItemOrdering::chunked(const std::vector<LaunchItem>& items,
                                                                 std::int64_t size) {
    std::vector<std::vector<LaunchItem>> pieces;
    if (size <= 0) return pieces;
    const auto step = static_cast<std::size_t>(size);
    // Piece k holds the items from k·size up to the next multiple of size, or to the end.
    for (std::size_t start = 0; start < items.size(); start += step) {
        const auto end = std::min(items.size(), start + step);
        pieces.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                            items.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return pieces;
}

}  // namespace tilio
