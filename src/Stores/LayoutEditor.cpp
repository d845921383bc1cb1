/*
 * Applies edits to the launcher layout held in pages_: hiding, renaming, reordering, moving items
 * between pages and into or out of folders, and adding or removing pages. Each edit finds items
 * through layout_, changes pages_ directly or through layout_'s order helpers, and returns
 * LayoutEdit::unchanged() when a check fails. On success it returns changedWith(), carrying the
 * page changes and whether the open folder was closed. Moves follow one sequence: take the item's
 * group off its page, compact that page's root order, insert the group at the destination, then
 * tidy the page order. openFolderID_ is cleared when its folder goes away, and new folders take
 * now_ as addedAt.
 */
#include "Stores/LayoutEditor.hpp"

#include <algorithm>
#include <unordered_set>

#include "Models/LaunchItemIdentity.hpp"
#include "Platform/Text/TextServices.hpp"
#include "Stores/FirstRunLayout.hpp"

namespace tilio {
namespace {

// Turns a list of display-order indexes into the id list that applyOrder() takes.
std::vector<Uuid> idsAt(const LaunchPage& page, const std::vector<std::size_t>& indexes) {
    std::vector<Uuid> ids;
    ids.reserve(indexes.size());
    for (auto index : indexes) ids.push_back(page.items[index].id);
    return ids;
}

// Every edit that changed something returns through here, so the first field is always true.
LayoutEdit changedWith(PageMutationResult result, bool closedFolder = false) {
    return LayoutEdit{true, std::move(result), closedFolder};
}

}  // namespace

// When the id is not in the root order, this returns the order's size, one past the last slot.
std::int64_t LayoutEditor::slotOf(const Uuid& itemID, std::size_t page) const {
    const auto order = layout_.rootOrder(page);
    const auto found = std::find(order.begin(), order.end(), itemID);
    return static_cast<std::int64_t>(found - order.begin());
}

// Returns true only when the given folder was the open one, which is then no longer open.
bool LayoutEditor::closeFolderIfOpen(const Uuid& folderID) {
    if (openFolderID_ != folderID) return false;
    openFolderID_.reset();
    return true;
}

// Page order is compacted before the source page is dropped. The source is named by id because
// page indexes shift as pages go. Empty boundary pages are trimmed last, and every result is
// merged.
PageMutationResult LayoutEditor::tidyAfterMove(const Uuid& sourcePageID) {
    layout_.compactPageOrder();
    auto result = layout_.removeEmptySourcePageIfNeeded(sourcePageID);
    result.append(layout_.trimEmptyBoundaryPages());
    return result;
}

LayoutEdit LayoutEditor::hideItem(const Uuid& itemID) {
    const auto at = layout_.locate(itemID);
    // A missing or already hidden item leaves the layout unchanged. Hiding touches no order.
    if (!at) return LayoutEdit::unchanged();
    auto& item = pages_[at->page].items[at->item];
    if (item.isHidden) return LayoutEdit::unchanged();
    item.isHidden = true;
    return changedWith(PageMutationResult::none());
}

LayoutEdit LayoutEditor::renameItem(const Uuid& itemID, std::string_view name) {
    auto trimmed = TextServices::trimmed(name);
    // A name that trims to nothing is refused.
    if (trimmed.empty()) return LayoutEdit::unchanged();
    const auto at = layout_.locate(itemID);
    if (!at) return LayoutEdit::unchanged();
    auto& item = pages_[at->page].items[at->item];
    // Applications keep their own displayName and get a custom one. Other kinds have the name
    // itself replaced.
    if (item.kind == LaunchItemKind::application) {
        item.customDisplayName = std::move(trimmed);
    } else {
        item.displayName = std::move(trimmed);
    }
    return changedWith(PageMutationResult::none());
}

LayoutEdit LayoutEditor::reorder(const Uuid& itemID, std::int64_t slot) {
    const auto at = layout_.locate(itemID);
    if (!at) return LayoutEdit::unchanged();
    const auto& page = pages_[at->page];
    // Siblings are the items sharing the moved item's parent, in display order. For a root item,
    // that is the page's root level.
    auto siblings = idsAt(page, PageLayout::displayOrder(page, page.items[at->item].parentID));
    const auto found = std::find(siblings.begin(), siblings.end(), itemID);
    if (found == siblings.end()) return LayoutEdit::unchanged();
    const auto current = found - siblings.begin();
    // Slots outside the range are clamped: in [A, B, C, D], moving A to slot 9 puts it in slot 3
    // and gives [B, C, D, A].
    const auto target = std::clamp<std::int64_t>(slot, 0, static_cast<std::int64_t>(siblings.size()) - 1);
    if (target == current) return LayoutEdit::unchanged();
    siblings.erase(found);
    siblings.insert(siblings.begin() + target, itemID);
    layout_.applyOrder(siblings, at->page);
    return changedWith(PageMutationResult::none());
}

std::int64_t LayoutEditor::insertEmptyPage(std::int64_t position) {
    // The position is clamped to 0..page count, and pages at or after it are shifted up so the new
    // page takes its sort index. With 3 pages, a position of 7 appends at 3, which is returned.
    const auto clamped = std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(pages_.size()));
    for (auto& page : pages_)
        if (page.sortIndex >= clamped) page.sortIndex = PageLayout::sortIndexAfter(page.sortIndex);
    pages_.push_back(LaunchPage{Uuid::random(), clamped, {}});
    layout_.compactPageOrder();
    return clamped;
}

LayoutEdit LayoutEditor::removeEmptyPage(std::int64_t position) {
    const auto order = layout_.pageOrder();
    // The last remaining page is never removed. The position counts pages in page order, not in
    // storage order.
    if (order.size() < 2 || position < 0 || position >= static_cast<std::int64_t>(order.size()))
        return LayoutEdit::unchanged();
    const auto& page = pages_[order[static_cast<std::size_t>(position)]];
    if (!page.items.empty()) return LayoutEdit::unchanged();
    return changedWith(layout_.removePage(page.id));
}

PageMutationResult LayoutEditor::removeApplicationRecord(const LaunchItem& removed) {
    // Removal is by identity key, not by id, so every application record with that identity on any
    // page goes.
    const auto key = identityKey(removed);
    const auto count = pages_.size();
    for (std::size_t p = 0; p < count; ++p) {
        std::erase_if(pages_[p].items, [&](const LaunchItem& item) {
            return item.kind == LaunchItemKind::application && identityKey(item) == key;
        });
        // Folders the removal emptied are dropped, and the sibling order is renumbered on each
        // page.
        layout_.removeEmptyFolders(p);
        layout_.compactVisibleSiblingOrder(p);
    }
    // Ids of empty pages are collected before any page is removed, as each removal shifts the
    // indexes that pageOrder() returned.
    std::vector<Uuid> emptyPages;
    for (auto index : layout_.pageOrder())
        if (pages_[index].items.empty()) emptyPages.push_back(pages_[index].id);
    PageMutationResult result;
    for (const auto& id : emptyPages) result.append(layout_.removePage(id));
    layout_.compactPageOrder();
    return result;
}

LayoutEdit LayoutEditor::moveRootItem(const Uuid& itemID, std::int64_t page, std::int64_t slot) {
    const auto at = layout_.locate(itemID);
    // Only root items are moved here; folder members are refused.
    if (!at || pages_[at->page].items[at->item].parentID) return LayoutEdit::unchanged();
    const auto destination = layout_.pageIndex(page);
    if (!destination) return LayoutEdit::unchanged();
    // Within one page this is a reorder, with slot meaning the place among root siblings.
    if (*destination == at->page) return reorder(itemID, slot);

    // Taken before the removal, because tidyAfterMove() needs the source page by id after indexes
    // may have shifted.
    const auto sourceID = pages_[at->page].id;
    auto group = layout_.removeItemGroup(itemID, at->page);
    if (!group) return LayoutEdit::unchanged();
    layout_.compactRootOrder(at->page);
    layout_.insertItemGroups({std::move(*group)}, *destination, slot);
    return changedWith(tidyAfterMove(sourceID));
}

LayoutEdit LayoutEditor::moveItemToRootPage(const Uuid& itemID, std::int64_t page, std::int64_t slot) {
    const auto at = layout_.locate(itemID);
    if (!at) return LayoutEdit::unchanged();
    const auto destination = layout_.pageIndex(page);
    if (!destination) return LayoutEdit::unchanged();
    auto& source = pages_[at->page];
    if (!source.items[at->item].parentID) return moveRootItem(itemID, page, slot);

    const auto sourceID = source.id;
    const auto folderID = *source.items[at->item].parentID;
    // Cleared before the group is taken out, so the item leaves as a root item.
    source.items[at->item].parentID.reset();
    auto group = layout_.removeItemGroup(itemID, at->page);

    bool closedFolder = false;
    // If other members remain, the folder's order is renumbered. Otherwise the empty folder itself
    // is erased and, if it was open, closed.
    const bool folderKeepsMembers = std::any_of(source.items.begin(), source.items.end(),
                                                [&](const LaunchItem& item) { return item.parentID == folderID; });
    if (folderKeepsMembers) {
        layout_.applyOrder(idsAt(source, PageLayout::displayOrder(source, folderID)), at->page);
    } else {
        if (auto folder = PageLayout::findItem(source, folderID))
            source.items.erase(source.items.begin() + static_cast<std::ptrdiff_t>(*folder));
        closedFolder = closeFolderIfOpen(folderID);
    }
    layout_.compactRootOrder(at->page);
    // The group is inserted only when the removal returned one, but the source page is tidied
    // either way.
    if (group) layout_.insertItemGroups({std::move(*group)}, *destination, slot);
    return changedWith(tidyAfterMove(sourceID), closedFolder);
}

LayoutEdit LayoutEditor::dropRootItem(const Uuid& itemID, const Uuid& targetID) {
    // Dropping an item onto itself, or a drop where either item is inside a folder, does nothing.
    if (itemID == targetID) return LayoutEdit::unchanged();
    const auto itemAt = layout_.locate(itemID);
    const auto targetAt = layout_.locate(targetID);
    if (!itemAt || !targetAt) return LayoutEdit::unchanged();
    const auto& item = pages_[itemAt->page].items[itemAt->item];
    const auto& target = pages_[targetAt->page].items[targetAt->item];
    if (item.parentID || target.parentID) return LayoutEdit::unchanged();
    // An item dropped onto a folder joins it. A folder dropped onto a non-folder does nothing. Two
    // plain root items make a new folder.
    if (target.kind == LaunchItemKind::folder) return addRootItem(itemID, targetID);
    if (item.kind == LaunchItemKind::folder) return LayoutEdit::unchanged();
    return createFolderForDrop(itemID, targetID);
}

LayoutEdit LayoutEditor::addRootItem(const Uuid& itemID, const Uuid& folderID) {
    const auto itemAt = layout_.locate(itemID);
    const auto folderAt = layout_.locate(folderID);
    if (!itemAt || !folderAt) return LayoutEdit::unchanged();
    // After the removal below, only the folder's page index is used, since item indexes on that
    // page may shift.
    if (pages_[folderAt->page].items[folderAt->item].kind != LaunchItemKind::folder) return LayoutEdit::unchanged();

    const auto sourceID = pages_[itemAt->page].id;
    auto group = layout_.removeItemGroup(itemID, itemAt->page);
    if (!group) return LayoutEdit::unchanged();
    layout_.compactRootOrder(itemAt->page);

    auto& folderPage = pages_[folderAt->page];
    // Highest sortIndex among the folder's members, taken after the removal. It is -1 for an empty
    // folder, and the new member goes after all of them.
    std::int64_t largest = -1;
    for (auto index : PageLayout::displayOrder(folderPage, folderID))
        largest = std::max(largest, folderPage.items[index].sortIndex);
    // The group is appended at the end of storage; the member's place in the folder comes from its
    // sortIndex.
    folderPage.items.insert(folderPage.items.end(), std::make_move_iterator(group->begin()),
                            std::make_move_iterator(group->end()));
    auto& added = folderPage.items[*PageLayout::findItem(folderPage, itemID)];
    added.parentID = folderID;
    added.sortIndex = PageLayout::sortIndexAfter(largest);
    return changedWith(tidyAfterMove(sourceID));
}

LayoutEdit LayoutEditor::createFolderForDrop(const Uuid& itemID, const Uuid& targetID) {
    const auto itemAt = layout_.locate(itemID);
    const auto targetAt = layout_.locate(targetID);
    if (!itemAt || !targetAt) return LayoutEdit::unchanged();
    if (pages_[targetAt->page].items[targetAt->item].kind == LaunchItemKind::folder) return LayoutEdit::unchanged();

    const auto sourceID = pages_[itemAt->page].id;
    auto group = layout_.removeItemGroup(itemID, itemAt->page);
    if (!group) return LayoutEdit::unchanged();
    layout_.compactRootOrder(itemAt->page);

    const auto targetPageIndex = targetAt->page;
    auto& targetPage = pages_[targetPageIndex];
    // The target's slot is read after the dropped item left its page, so on a shared page the slot
    // already accounts for the gap.
    const auto targetSlot = slotOf(targetID, targetPageIndex);
    // Both items are copied for naming, because the push_back of the folder below may reallocate
    // targetPage.items.
    const LaunchItem dropped = group->front();
    targetPage.items.insert(targetPage.items.end(), std::make_move_iterator(group->begin()),
                            std::make_move_iterator(group->end()));
    const LaunchItem target = targetPage.items[*PageLayout::findItem(targetPage, targetID)];

    LaunchItem folder;
    folder.id = Uuid::random();
    folder.kind = LaunchItemKind::folder;
    folder.displayName = autoFolderName(target, dropped, targetPageIndex);
    folder.url = FirstRunLayout::folderURL(folder.id);
    folder.addedAt = now_;
    const auto folderID = folder.id;
    targetPage.items.push_back(std::move(folder));

    std::vector<Uuid> order;
    // The root order is rebuilt without the target, the dropped item and the folder, all of which
    // may appear in it after the appends. The folder then takes the target's slot, clamped to the
    // end. Example: root [A, B, T, C] with A dropped on T gives targetSlot 1 and order [B, F, C].
    for (const auto& id : layout_.rootOrder(targetPageIndex))
        if (id != targetID && id != itemID && id != folderID) order.push_back(id);
    const auto at = std::min<std::int64_t>(targetSlot, static_cast<std::int64_t>(order.size()));
    order.insert(order.begin() + at, folderID);
    layout_.applyOrder(order, targetPageIndex);

    auto& targetItem = targetPage.items[*PageLayout::findItem(targetPage, targetID)];
    targetItem.parentID = folderID;
    // Inside the folder, the target comes first and the dropped item second.
    targetItem.sortIndex = 0;
    auto& droppedItem = targetPage.items[*PageLayout::findItem(targetPage, itemID)];
    droppedItem.parentID = folderID;
    droppedItem.sortIndex = 1;
    // Only differs from 0, 1 when one of the two is hidden.
    layout_.applyOrder(idsAt(targetPage, PageLayout::displayOrder(targetPage, folderID)), targetPageIndex);
    return changedWith(tidyAfterMove(sourceID));
}

std::string LayoutEditor::autoFolderName(const LaunchItem& target, const LaunchItem& dropped,
                                         std::size_t page) const {
    const auto category = [](const LaunchItem& item) {
        return item.applicationCategory ? TextServices::trimmed(*item.applicationCategory) : std::string();
    };
    const auto a = category(target);
    const auto b = category(dropped);
    std::string base = defaultFolderName;
    // A category name is used only when both items have one and the two are equal ignoring case.
    // Otherwise the name is defaultFolderName.
    if (!a.empty() && !b.empty()) {
        // Locale-independent lower-casing: category identifiers are not words of a language.
        const auto lowerA = TextServices::lowercased(a, "und");
        if (lowerA == TextServices::lowercased(b, "und"))
            base = FirstRunLayout::applicationCategoryDisplayName(lowerA);
    }
    return nextFolderName(base, page);
}

std::string LayoutEditor::nextFolderName(const std::string& baseName, std::size_t page) const {
    // A page index out of range gets the base name unchanged.
    if (page >= pages_.size()) return baseName;
    std::unordered_set<std::string> inUse;
    for (const auto& item : pages_[page].items) {
        if (item.kind != LaunchItemKind::folder) continue;
        const auto& name = item.customDisplayName ? *item.customDisplayName : item.displayName;
        // Folder names on the page are compared lower-cased, as the base name is.
        inUse.insert(TextServices::lowercased(TextServices::trimmed(name)));
    }
    const auto lowerBase = TextServices::lowercased(baseName);
    if (!inUse.contains(lowerBase)) return baseName;
    // Counts up from 2 until a suffix is free: with "Games" and "games 2" in use, the result is
    // "Games 3".
    for (std::int64_t n = 2;; ++n)
        if (!inUse.contains(lowerBase + " " + std::to_string(n))) return baseName + " " + std::to_string(n);
}

LayoutEdit LayoutEditor::ungroupFolder(const Uuid& folderID) {
    const auto at = layout_.locate(folderID);
    if (!at || pages_[at->page].items[at->item].kind != LaunchItemKind::folder) return LayoutEdit::unchanged();
    const auto pageIndex = at->page;
    auto& page = pages_[pageIndex];
    // The folder's slot while it still stands; its members are put back there.
    const auto folderSlot = slotOf(folderID, pageIndex);
    const auto outerFolder = page.items[at->item].parentID;  // a folder dropped into another one

    std::vector<const LaunchItem*> members;
    for (const auto& item : page.items)
        if (item.parentID == folderID) members.push_back(&item);
    std::stable_sort(members.begin(), members.end(),
                     [](const LaunchItem* a, const LaunchItem* b) { return a->sortIndex < b->sortIndex; });
    std::vector<Uuid> memberIDs;
    for (const auto* member : members) memberIDs.push_back(member->id);

    std::vector<PageLayout::ItemGroup> groups;
    for (const auto& id : memberIDs)
        if (auto group = layout_.removeItemGroup(id, pageIndex)) groups.push_back(std::move(*group));
    if (auto folder = PageLayout::findItem(page, folderID))
        page.items.erase(page.items.begin() + static_cast<std::ptrdiff_t>(*folder));
    const bool closedFolder = closeFolderIfOpen(folderID);
    // A folder nested in another one leaves a gap in the outer folder's order, which is renumbered
    // here.
    if (outerFolder) layout_.applyOrder(idsAt(page, PageLayout::displayOrder(page, outerFolder)), pageIndex);
    layout_.compactRootOrder(pageIndex);
    layout_.insertItemGroups(std::move(groups), pageIndex, folderSlot);
    layout_.compactPageOrder();
    // The members stay on the same page, so no source page is removed; only empty boundary pages
    // are trimmed.
    return changedWith(layout_.trimEmptyBoundaryPages(), closedFolder);
}

}  // namespace tilio
