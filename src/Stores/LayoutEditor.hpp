#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/Date.hpp"
#include "Stores/PageLayout.hpp"
#include "Stores/PageMutationResult.hpp"

namespace tilio {

// What one layout operation did. When `changed` is false the pages were not
// touched; otherwise the caller publishes and saves them once.
struct LayoutEdit {
    bool changed = false;
    PageMutationResult result;
    bool closedOpenFolder = false;  // the open folder was removed

    static LayoutEdit unchanged() { return {}; }
};

// The layout operations of the launcher on a list of pages, in place.
// Items are found by id in the first page (array order) holding them.
// Pages are addressed by position in page order, slots by index among the
// destination's visible root items. After any operation: pages numbered
// 0..n-1 in page order when pages were added or removed, at least one page,
// each reordered or shrunk sibling group numbered 0..k-1, no page with more
// than 35 visible root items, folder members on their folder's page.
class LayoutEditor {
public:
    static constexpr const char* defaultFolderName = "Folder";

    LayoutEditor(std::vector<LaunchPage>& pages, std::optional<Uuid> openFolderID, Date now)
        : pages_(pages), layout_(pages), openFolderID_(openFolderID), now_(now) {}

    LayoutEdit hideItem(const Uuid& itemID);
    // Trimmed; blank names change nothing. An application gets a custom name, anything else a new display name.
    LayoutEdit renameItem(const Uuid& itemID, std::string_view name);
    LayoutEdit reorder(const Uuid& itemID, std::int64_t slot);
    // Inserts an empty page at the clamped position and returns that position.
    std::int64_t insertEmptyPage(std::int64_t position);
    // Removes the page at that position when it holds no items and is not the only page.
    LayoutEdit removeEmptyPage(std::int64_t position);
    // Removes every application record with the item's identity, then tidies
    // folders, numbering and pages without items. Always changes the pages.
    PageMutationResult removeApplicationRecord(const LaunchItem& item);

    LayoutEdit moveRootItem(const Uuid& itemID, std::int64_t page, std::int64_t slot);
    LayoutEdit moveItemToRootPage(const Uuid& itemID, std::int64_t page, std::int64_t slot);

    LayoutEdit dropRootItem(const Uuid& itemID, const Uuid& targetID);
    LayoutEdit ungroupFolder(const Uuid& folderID);

    // The name for a new folder on a page: the base, or the base and the first free number from 2.
    std::string nextFolderName(const std::string& baseName, std::size_t page) const;
    std::string autoFolderName(const LaunchItem& target, const LaunchItem& dropped, std::size_t page) const;

private:
    LayoutEdit addRootItem(const Uuid& itemID, const Uuid& folderID);
    LayoutEdit createFolderForDrop(const Uuid& itemID, const Uuid& targetID);
    // Index of a root item among its page's root items, or their count when it is not among them.
    std::int64_t slotOf(const Uuid& itemID, std::size_t page) const;
    PageMutationResult tidyAfterMove(const Uuid& sourcePageID);
    bool closeFolderIfOpen(const Uuid& folderID);

    std::vector<LaunchPage>& pages_;
    PageLayout layout_;
    std::optional<Uuid> openFolderID_;
    Date now_;
};

}  // namespace tilio
