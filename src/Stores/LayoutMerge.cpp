/*
 * Merges a fresh application scan into the stored pages. merge works on a copy of the existing
 * pages and first drops application records that are gone through removeMissingApplications. It
 * then walks the scan: an item whose identity key is already stored has its scan-described fields
 * refreshed in place, and any other item is placed by append. Page numbering is compacted on every
 * path except the first run, which FirstRunLayout builds. Locations are held as page and item
 * indices, which stay valid because appending only adds items and pages at the end.
 */
#include "Stores/LayoutMerge.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "Models/LaunchItemIdentity.hpp"
#include "Stores/FirstRunLayout.hpp"
#include "Stores/PathContainment.hpp"

namespace tilio {

bool LayoutMerge::defaultPathExists(const std::string& path) {
    // With an error code, a path that cannot be examined yields file_type::none rather than
    // not_found, so it counts as existing and its record is kept.
    std::error_code error;
    // A dangling link still stands at the path.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

std::vector<LaunchPage> LayoutMerge::merge(const std::vector<LaunchPage>& existing, const ApplicationScanResult& scan,
                                           Date now, const PathExists& pathExists) {
    if (existing.empty()) return FirstRunLayout::makePages(scan.items, now);

    auto pages = existing;
    // Nothing is removed or added here; only page numbers are compacted.
    if (scan.items.empty()) {
        PageLayout::compactPageOrder(pages);
        return pages;
    }

    std::unordered_set<std::string> scannedKeys;
    for (const auto& item : scan.items) scannedKeys.insert(identityKey(item));
    removeMissingApplications(pages, scan, scannedKeys, pathExists);

    // Where each key stands now; only the first holder of a key is refreshed.
    std::unordered_map<std::string, PageLayout::Location> locations;
    // Indices are taken after removal so they point into the trimmed pages; try_emplace keeps the
    // first page and item in array order when a key repeats.
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (std::size_t i = 0; i < pages[p].items.size(); ++i)
            locations.try_emplace(identityKey(pages[p].items[i]), PageLayout::Location{p, i});

    for (const auto& scanned : scan.items) {
        const auto key = identityKey(scanned);
        if (auto found = locations.find(key); found != locations.end()) {
            // Fields not assigned here, such as parentID, sortIndex and isHidden, stay as stored.
            auto& stored = pages[found->second.page].items[found->second.item];
            stored.displayName = scanned.displayName;
            stored.subtitle = scanned.subtitle;
            stored.url = scanned.url;
            stored.bundleIdentifier = scanned.bundleIdentifier;
            stored.bundleName = scanned.bundleName;
            stored.localizedDisplayNames = scanned.localizedDisplayNames;
            stored.applicationCategory = scanned.applicationCategory;
            stored.version = scanned.version;
            stored.sourcePath = scanned.sourcePath;
        } else {
            // Recording the appended item's location means a later scanned item with the same key
            // refreshes that one instead of being appended again.
            locations.try_emplace(key, append(scanned, pages, now));
        }
    }
    PageLayout::compactPageOrder(pages);
    return pages;
}

void LayoutMerge::removeMissingApplications(std::vector<LaunchPage>& pages, const ApplicationScanResult& scan,
                                            const std::unordered_set<std::string>& scannedKeys,
                                            const PathExists& pathExists) {
    std::unordered_set<std::string> scannedPaths;
    for (const auto& item : scan.items) scannedPaths.insert(item.sourcePath);
    const auto underRootNotRead = [&](const std::string& path) {
        return std::ranges::any_of(scan.rootsNotRead,
                                   [&](const std::filesystem::path& root) { return isPathWithin(path, root); });
    };
    const auto isGone = [&](const LaunchItem& item) {
        // Only application records can go, and never one whose key the scan listed.
        if (item.kind != LaunchItemKind::application || scannedKeys.contains(identityKey(item))) return false;
        // Another scanned application now sits at this path, so this record goes even though the
        // path exists.
        if (scannedPaths.contains(item.sourcePath)) return true;
        return !pathExists(item.sourcePath) && !underRootNotRead(item.sourcePath);
    };

    PageLayout layout(pages);
    // Pages are erased only after this loop, so the index p passed to compactRootOrder stays valid
    // for each page.
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::erase_if(pages[p].items, isGone);
        layout.compactRootOrder(p);
    }
    // A page left with no items at all is dropped, which can leave no pages; append then starts a
    // new one.
    std::erase_if(pages, [](const LaunchPage& page) { return page.items.empty(); });
}

std::optional<PageLayout::Location> LayoutMerge::itemLocation(const std::string& key,
                                                              const std::vector<LaunchPage>& pages) {
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (std::size_t i = 0; i < pages[p].items.size(); ++i)
            if (identityKey(pages[p].items[i]) == key) return PageLayout::Location{p, i};
    return std::nullopt;
}

PageLayout::Location LayoutMerge::append(LaunchItem item, std::vector<LaunchPage>& pages, Date now) {
    PageLayout layout(pages);
    // No page remains when every stored page lost all its items; the new page gets sort index 0.
    if (pages.empty()) pages.push_back(LaunchPage{Uuid::random(), 0, {}});
    std::optional<std::size_t> target;
    // The first page in page order with fewer visible root items than pageCapacity wins; hidden
    // items and folder members do not count.
    for (auto index : layout.pageOrder()) {
        if (layout.rootCount(index) < PageLayout::pageCapacity) {
            target = index;
            break;
        }
    }
    if (!target) target = layout.appendPage();
    item.parentID.reset();
    // With visible roots numbered 0, 1 and 2 the new item gets 3 and shows last; parentID was
    // cleared so it is a root item.
    item.sortIndex = static_cast<std::int64_t>(layout.rootCount(*target));
    item.addedAt = now;
    pages[*target].items.push_back(std::move(item));
    return {*target, pages[*target].items.size() - 1};
}

}  // namespace tilio
