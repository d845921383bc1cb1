/*
 * Edits page layouts in place to hide and show application items. Hiding goes through hide, which
 * first tries to refresh and flag an existing item of the same application. Only when none exists
 * does it append a new hidden root item. Hidden items stay in the layout with isHidden set, so
 * unhide only clears the flag.
 */
#include "Stores/HiddenApplications.hpp"

#include <algorithm>
#include <numeric>

#include "Models/LaunchItemIdentity.hpp"
#include "Platform/Text/TextServices.hpp"
#include "Stores/PageLayout.hpp"

namespace tilio::HiddenApplications {

namespace {

// A custom name the user gave wins over the scanned name when sorting.
const std::string& hiddenName(const LaunchItem& item) {
    return item.customDisplayName ? *item.customDisplayName : item.displayName;
}

bool sameApplication(const LaunchItem& a, const LaunchItem& b) {
    // Folders and other kinds never match, even when their identity keys are equal.
    return a.kind == LaunchItemKind::application && b.kind == LaunchItemKind::application &&
           identityKey(a) == identityKey(b);
}

}  // namespace

std::vector<LaunchItem> list(const std::vector<LaunchPage>& pages) {
    std::vector<LaunchItem> hidden;
    for (const auto& page : pages)
        for (const auto& item : page.items)
            if (item.kind == LaunchItemKind::application && item.isHidden) hidden.push_back(item);
    std::stable_sort(hidden.begin(), hidden.end(), [](const LaunchItem& a, const LaunchItem& b) {
        return TextServices::localizedStandardCompare(hiddenName(a), hiddenName(b)) < 0;
    });
    return hidden;
}

// Looks items up by id whatever their kind and stops at the first match; it also returns false
// when that item is already visible.
bool unhide(std::vector<LaunchPage>& pages, const Uuid& itemID) {
    for (auto& page : pages)
        for (auto& item : page.items)
            if (item.id == itemID) {
                if (!item.isHidden) return false;
                item.isHidden = false;
                return true;
            }
    return false;
}

std::optional<bool> hideExisting(std::vector<LaunchPage>& pages, const LaunchItem& scanned) {
    for (auto& page : pages)
        for (auto& item : page.items) {
            // Only the first matching application is touched; later duplicates keep their state.
            if (!sameApplication(item, scanned)) continue;
            const LaunchItem before = item;
            item.displayName = scanned.displayName;
            item.subtitle = scanned.subtitle;
            item.url = scanned.url;
            item.bundleIdentifier = scanned.bundleIdentifier;
            item.bundleName = scanned.bundleName;
            item.localizedDisplayNames = scanned.localizedDisplayNames;
            item.applicationCategory = scanned.applicationCategory;
            item.version = scanned.version;
            item.sourcePath = scanned.sourcePath;
            item.isHidden = true;
            // Comparing with the copy taken before the edits gives false only when the item was
            // already hidden and all these fields were already equal.
            return !(item == before);
        }
    return std::nullopt;
}

void addHidden(std::vector<LaunchPage>& pages, LaunchItem item) {
    if (pages.empty()) pages.push_back(LaunchPage{Uuid::random(), 0, {}});
    std::vector<std::size_t> order(pages.size());
    std::iota(order.begin(), order.end(), 0);
    // Pages are visited by sortIndex, with ties in stored order; the first with fewer root items
    // than PageLayout::pageCapacity is used.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pages[a].sortIndex < pages[b].sortIndex; });
    std::optional<std::size_t> target;
    for (std::size_t index : order)
        if (pages[index].rootItems().size() < PageLayout::pageCapacity) {
            target = index;
            break;
        }
    if (!target) {
        std::int64_t last = 0;
        for (const auto& page : pages) last = std::max(last, page.sortIndex);
        // A new page goes after the highest sortIndex present.
        pages.push_back(LaunchPage{Uuid::random(), last + 1, {}});
        target = pages.size() - 1;
    }
    auto& page = pages[*target];
    std::optional<std::int64_t> highest;
    for (const auto& other : page.items)
        if (!other.parentID) highest = std::max(highest.value_or(other.sortIndex), other.sortIndex);
    item.sortIndex = highest ? *highest + 1 : 0;
    item.isHidden = true;
    item.parentID.reset();
    page.items.push_back(std::move(item));
}

bool hide(std::vector<LaunchPage>& pages, const LaunchItem& scanned) {
    if (auto changed = hideExisting(pages, scanned)) return *changed;
    // Appending always changes the layout, so this returns true.
    addHidden(pages, scanned);
    return true;
}

}  // namespace tilio::HiddenApplications
