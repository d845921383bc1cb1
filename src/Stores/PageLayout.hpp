#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Stores/PageMutationResult.hpp"

namespace tilio {

// Ordering and numbering helpers over a layout's pages, edited in place.
//
// Page order is the pages stably sorted by ascending sortIndex (ties keep array
// order); the array itself is never sorted, added pages are appended. A page's
// position is its index in page order. Siblings are the items of one page with
// the same parent (none: the page's root items); their display order is the
// visible ones stably sorted by sortIndex. A slot is an index in that order.
// A page holds at most `pageCapacity` visible root items; hidden items and
// folder members do not count. Nothing here saves.
class PageLayout {
public:
    static constexpr std::size_t pageCapacity = LaunchPage::capacity;

    struct Location {
        std::size_t page;  // array index
        std::size_t item;  // index in that page's items
    };

    // A root item with everything below it on its page: the root first (parent
    // cleared), then the others by ascending sortIndex, each keeping its parent.
    using ItemGroup = std::vector<LaunchItem>;

    explicit PageLayout(std::vector<LaunchPage>& pages) : pages_(pages) {}

    // Array indexes in page order.
    std::vector<std::size_t> pageOrder() const;
    static std::vector<std::size_t> pageOrder(const std::vector<LaunchPage>& pages);
    std::optional<std::size_t> sortedPosition(const Uuid& pageID) const;
    std::optional<std::size_t> pageIndex(std::int64_t position) const;
    // The first page in array order holding the id, and the first such item there.
    std::optional<Location> locate(const Uuid& itemID) const;
    static std::optional<std::size_t> findItem(const LaunchPage& page, const Uuid& itemID);

    // Indexes into the page's items of the visible siblings with that parent, in display order.
    static std::vector<std::size_t> displayOrder(const LaunchPage& page, const std::optional<Uuid>& parentID);
    std::vector<Uuid> rootOrder(std::size_t page) const;
    // Visible root item count of a page.
    std::size_t rootCount(std::size_t page) const;

    // Gives the k-th listed id (first item with it on the page) sortIndex k; unknown ids are skipped.
    void applyOrder(const std::vector<Uuid>& order, std::size_t page);
    // Page sort indexes become 0..n-1 in page order; array order is kept.
    void compactPageOrder();
    static void compactPageOrder(std::vector<LaunchPage>& pages);
    // Root items of the page renumbered 0..k-1 in display order.
    void compactRootOrder(std::size_t page) { applyOrder(rootOrder(page), page); }
    // Every sibling group of the page renumbered 0..k-1; hidden items keep theirs.
    void compactVisibleSiblingOrder(std::size_t page);
    // Removes folders of the page that no item of the page names as parent.
    void removeEmptyFolders(std::size_t page);

    // Removes one page unless it is the only one; the result holds its position.
    PageMutationResult removePage(const Uuid& pageID);
    // Appends empty pages, each numbered one past the largest, until the index exists.
    void ensurePageExists(std::size_t index);
    // Appends one empty page numbered one past the largest; returns its array index.
    std::size_t appendPage();

    static std::unordered_set<Uuid> descendantIDs(const Uuid& rootID, const std::vector<LaunchItem>& items);

    // Takes a root item's group off a page; nothing when the id is not on it. Renumbers nothing.
    std::optional<ItemGroup> removeItemGroup(const Uuid& rootID, std::size_t page);
    // Inserts groups into a page: the visible roots as one run at the slot
    // (clamped), in the given order; hidden roots take no slot. Root items
    // beyond the capacity move on, in order, to the first slots of the next
    // page in page order (a new last page when there is none), and so on.
    void insertItemGroups(std::vector<ItemGroup> groups, std::size_t page, std::int64_t slot);
    // Removes the page when it holds no items at all and is not the only page.
    PageMutationResult removeEmptySourcePageIfNeeded(const Uuid& pageID);
    // Removes pages without items at the start, then at the end of page order.
    PageMutationResult trimEmptyBoundaryPages();

    static bool pageIsEmpty(const LaunchPage& page) { return page.items.empty(); }

    // One past a sort index, staying at the largest value: an addition appended
    // at the end of its array still sorts last there, ties keeping array order.
    static std::int64_t sortIndexAfter(std::int64_t index) {
        return index == std::numeric_limits<std::int64_t>::max() ? index : index + 1;
    }

private:
    std::vector<LaunchPage>& pages_;
};

}  // namespace tilio
