/*
 * Reads and rewrites the arrangement of a vector of pages, where pages are ordered by sortIndex
 * and items within a page by parent and sortIndex. Array positions are the working handles:
 * pageOrder maps order positions to array indices, locate and findItem map ids to indices, and the
 * renumbering helpers rewrite sortIndex from an id order. Content moves through removeItemGroup,
 * which lifts an item with all its descendants, and insertItemGroups, which places groups at a
 * slot and spills whatever passes pageCapacity onto the following page. Page removal keeps at
 * least one page and renumbers pages 0..n-1.
 */
#include "Stores/PageLayout.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "Models/SiblingNumbering.hpp"

namespace tilio {

std::vector<std::size_t> PageLayout::pageOrder(const std::vector<LaunchPage>& pages) {
    std::vector<std::size_t> order(pages.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps array order among equal sort indices: sort indices 2, 0, 2 give the
    // order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pages[a].sortIndex < pages[b].sortIndex; });
    return order;
}

std::vector<std::size_t> PageLayout::pageOrder() const { return pageOrder(pages_); }

std::optional<std::size_t> PageLayout::sortedPosition(const Uuid& pageID) const {
    const auto order = pageOrder();
    for (std::size_t position = 0; position < order.size(); ++position)
        if (pages_[order[position]].id == pageID) return position;
    return std::nullopt;
}

std::optional<std::size_t> PageLayout::pageIndex(std::int64_t position) const {
    // Position 0 is the page with the lowest sort index, not the first array entry.
    if (position < 0 || position >= static_cast<std::int64_t>(pages_.size())) return std::nullopt;
    return pageOrder()[static_cast<std::size_t>(position)];
}

std::optional<std::size_t> PageLayout::findItem(const LaunchPage& page, const Uuid& itemID) {
    for (std::size_t i = 0; i < page.items.size(); ++i)
        if (page.items[i].id == itemID) return i;
    return std::nullopt;
}

std::optional<PageLayout::Location> PageLayout::locate(const Uuid& itemID) const {
    for (std::size_t p = 0; p < pages_.size(); ++p)
        if (auto item = findItem(pages_[p], itemID)) return Location{p, *item};
    return std::nullopt;
}

std::vector<std::size_t> PageLayout::displayOrder(const LaunchPage& page, const std::optional<Uuid>& parentID) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < page.items.size(); ++i)
        if (!page.items[i].isHidden && page.items[i].parentID == parentID) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return page.items[a].sortIndex < page.items[b].sortIndex;
    });
    return order;
}

std::vector<Uuid> PageLayout::rootOrder(std::size_t page) const {
    std::vector<Uuid> ids;
    for (auto index : displayOrder(pages_[page], std::nullopt)) ids.push_back(pages_[page].items[index].id);
    return ids;
}

std::size_t PageLayout::rootCount(std::size_t page) const {
    return static_cast<std::size_t>(std::count_if(pages_[page].items.begin(), pages_[page].items.end(),
                                                  [](const LaunchItem& item) { return !item.isHidden && !item.parentID; }));
}

void PageLayout::applyOrder(const std::vector<Uuid>& order, std::size_t page) {
    auto& items = pages_[page].items;
    if (order.empty()) return;
    std::unordered_map<Uuid, std::size_t> firstIndex;
    firstIndex.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) firstIndex.try_emplace(items[i].id, i);
    // Each id numbers only the first item holding it, with its position in order; items not
    // listed, including hidden ones, keep their numbers.
    for (std::size_t k = 0; k < order.size(); ++k)
        if (auto found = firstIndex.find(order[k]); found != firstIndex.end())
            items[found->second].sortIndex = static_cast<std::int64_t>(k);
}

void PageLayout::compactPageOrder(std::vector<LaunchPage>& pages) {
    const auto order = pageOrder(pages);
    // The first page with an id takes the number, should ids repeat.
    std::unordered_map<Uuid, std::size_t> firstIndex;
    firstIndex.reserve(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) firstIndex.try_emplace(pages[p].id, p);
    // at() cannot throw since every page id is in the map; with a repeated id, each sharing page's
    // number is written onto the first page holding it.
    for (std::size_t k = 0; k < order.size(); ++k)
        pages[firstIndex.at(pages[order[k]].id)].sortIndex = static_cast<std::int64_t>(k);
}

void PageLayout::compactPageOrder() { compactPageOrder(pages_); }

void PageLayout::compactVisibleSiblingOrder(std::size_t page) {
    // Root items are renumbered first, then the children of each parent the numbering reports.
    SiblingNumbering numbering(pages_[page].items);
    numbering.renumberRoots();
    for (const auto& parent : numbering.parents()) numbering.renumberChildren(parent);
}

void PageLayout::removeEmptyFolders(std::size_t page) {
    auto& items = pages_[page].items;
    // Any item naming a parent, hidden or not, keeps that folder; one pass only, so a folder whose
    // only member is an empty folder stays.
    std::unordered_set<Uuid> parents;
    for (const auto& item : items)
        if (item.parentID) parents.insert(*item.parentID);
    std::erase_if(items, [&](const LaunchItem& item) {
        return item.kind == LaunchItemKind::folder && !parents.contains(item.id);
    });
}

PageMutationResult PageLayout::removePage(const Uuid& pageID) {
    // The last page is never removed; the reported position is the page's place in page order
    // before erasing.
    if (pages_.size() < 2) return PageMutationResult::none();
    const auto position = sortedPosition(pageID);
    if (!position) return PageMutationResult::none();
    auto it = std::find_if(pages_.begin(), pages_.end(), [&](const LaunchPage& p) { return p.id == pageID; });
    pages_.erase(it);
    compactPageOrder();
    return PageMutationResult{{static_cast<std::int64_t>(*position)}};
}

std::size_t PageLayout::appendPage() {
    std::int64_t next = 0;
    if (!pages_.empty()) {
        next = std::max_element(pages_.begin(), pages_.end(), [](const LaunchPage& a, const LaunchPage& b) {
                   return a.sortIndex < b.sortIndex;
               })->sortIndex;
        // The new page follows the highest existing sort index, and an empty list starts at 0; the
        // returned array index is always the last.
        next = sortIndexAfter(next);
    }
    pages_.push_back(LaunchPage{Uuid::random(), next, {}});
    return pages_.size() - 1;
}

// Appends pages until the array index is valid: index 5 on three pages appends three.
void PageLayout::ensurePageExists(std::size_t index) {
    while (index >= pages_.size()) appendPage();
}

std::unordered_set<Uuid> PageLayout::descendantIDs(const Uuid& rootID, const std::vector<LaunchItem>& items) {
    std::unordered_set<Uuid> ids{rootID};
    // Full passes repeat until one adds nothing, so descendants are found at any depth and in any
    // array order, and a parent cycle cannot loop forever.
    bool added = true;
    while (added) {
        added = false;
        for (const auto& item : items) {
            if (item.parentID && ids.contains(*item.parentID) && !ids.contains(item.id)) {
                ids.insert(item.id);
                added = true;
            }
        }
    }
    return ids;
}

std::optional<PageLayout::ItemGroup> PageLayout::removeItemGroup(const Uuid& rootID, std::size_t page) {
    auto& items = pages_[page].items;
    const auto rootIndex = findItem(pages_[page], rootID);
    if (!rootIndex) return std::nullopt;
    // The root is copied and made a root item so it can be placed anywhere; descendants keep their
    // parent ids and so stay inside it.
    LaunchItem root = items[*rootIndex];
    root.parentID.reset();
    const auto ids = descendantIDs(rootID, items);
    ItemGroup others;
    std::vector<LaunchItem> kept;
    for (auto& item : items) {
        if (!ids.contains(item.id)) {
            kept.push_back(std::move(item));
        } else if (item.id != rootID) {
            others.push_back(std::move(item));
        }
    }
    items = std::move(kept);
    // Descendants are sorted by sortIndex across all depths, with the root kept first in the
    // group.
    std::stable_sort(others.begin(), others.end(),
                     [](const LaunchItem& a, const LaunchItem& b) { return a.sortIndex < b.sortIndex; });
    ItemGroup group{std::move(root)};
    group.insert(group.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return group;
}

void PageLayout::insertItemGroups(std::vector<ItemGroup> groups, std::size_t page, std::int64_t slot) {
    ensurePageExists(page);
    std::vector<Uuid> inserted;
    std::unordered_set<Uuid> insertedSet;
    for (auto& group : groups) {
        if (group.empty()) continue;
        // A hidden group root is moved but given no slot; its sort index stays as it was.
        if (!group.front().isHidden) {
            inserted.push_back(group.front().id);
            insertedSet.insert(group.front().id);
        }
        auto& items = pages_[page].items;
        items.insert(items.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }

    std::vector<Uuid> order;
    // The appended roots already appear in rootOrder, so they are taken out before being put back
    // at the slot.
    for (const auto& id : rootOrder(page))
        if (!insertedSet.contains(id)) order.push_back(id);
    // With roots a, b, c and one group x, slot 10 clamps to 3 and puts x after c, while slot -1
    // puts it first.
    const auto at = std::clamp<std::int64_t>(slot, 0, static_cast<std::int64_t>(order.size()));
    order.insert(order.begin() + at, inserted.begin(), inserted.end());
    applyOrder(order, page);

    // Every visible root past pageCapacity leaves with its descendants, in order: with
    // pageCapacity + 2 roots the last two groups go to slot 0 of the next page in page order, or
    // of a new page, and the recursion repeats if that page now overflows.
    if (order.size() <= pageCapacity) return;
    std::vector<ItemGroup> overflow;
    for (std::size_t k = pageCapacity; k < order.size(); ++k)
        if (auto group = removeItemGroup(order[k], page)) overflow.push_back(std::move(*group));
    compactRootOrder(page);
    if (overflow.empty()) return;

    const auto pageID = pages_[page].id;
    const auto order2 = pageOrder();
    const auto position = *sortedPosition(pageID);
    const std::size_t next = position + 1 < order2.size() ? order2[position + 1] : appendPage();
    insertItemGroups(std::move(overflow), next, 0);
}

PageMutationResult PageLayout::removeEmptySourcePageIfNeeded(const Uuid& pageID) {
    if (pages_.size() < 2) return PageMutationResult::none();
    auto it = std::find_if(pages_.begin(), pages_.end(), [&](const LaunchPage& p) { return p.id == pageID; });
    // A page holding only hidden items is not empty and stays.
    if (it == pages_.end() || !it->items.empty()) return PageMutationResult::none();
    return removePage(pageID);
}

PageMutationResult PageLayout::trimEmptyBoundaryPages() {
    PageMutationResult result;
    while (pages_.size() >= 2) {
        // Leading empty pages go first, then trailing ones; empty pages in between stay, and at
        // least one page always remains.
        const auto& first = pages_[pageOrder().front()];
        if (!first.items.empty()) break;
        // The id is copied because removePage erases the page this reference points into; each
        // removal reports the position at that moment, so two leading empty pages both report 0.
        const Uuid id = first.id;
        result.append(removePage(id));
    }
    while (pages_.size() >= 2) {
        const auto& last = pages_[pageOrder().back()];
        if (!last.items.empty()) break;
        const Uuid id = last.id;
        result.append(removePage(id));
    }
    return result;
}

}  // namespace tilio
