/*
 * Holds the current page, the page remembered while searching, and the keyboard selection's id,
 * and decides every move over them against the pages passed in on each call. Arrow keys work on a
 * single flat index across all pages, converted by the unnamed helpers to and from item ids and
 * pages. Page turns all go through turnToPage, which sets the page, tells the view, and re-seats
 * the selection. Query changes and page removals first correct the page indexes, then call
 * ensureKeyboardSelectionIsValid to restore the selection rule.
 */
#include "Views/ContentView/Core/LaunchPanelNavigator.hpp"

#include <algorithm>

#include "Platform/Text/TextServices.hpp"
#include "Views/ContentView/Core/PageIndexAdjustment.hpp"

namespace tilio {

namespace {

std::size_t flatCount(const LaunchPanelNavigator::Pages& pages) {
    std::size_t count = 0;
    for (const auto& page : pages) count += page.size();
    return count;
}

// Example with pages of 35 and 10 items: index 40 is item 5 of the second page; an index at or
// past the total gives nullptr.
const LaunchItem* flatItem(const LaunchPanelNavigator::Pages& pages, std::size_t index) {
    for (const auto& page : pages) {
        if (index < page.size()) return &page[index];
        index -= page.size();
    }
    return nullptr;
}

// No selection, or an id missing from the pages, gives none.
std::optional<std::size_t> flatIndexOf(const LaunchPanelNavigator::Pages& pages, const std::optional<Uuid>& id) {
    if (!id) return std::nullopt;
    std::size_t index = 0;
    for (const auto& page : pages)
        for (const auto& item : page) {
            if (item.id == *id) return index;
            ++index;
        }
    return std::nullopt;
}

// An index past the end falls to the last page; with no pages this gives −1.
int pageHolding(const LaunchPanelNavigator::Pages& pages, std::size_t index) {
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (index < pages[p].size()) return static_cast<int>(p);
        index -= pages[p].size();
    }
    return static_cast<int>(pages.size()) - 1;
}

}  // namespace

bool LaunchPanelNavigator::isSearchQuery(std::string_view query) {
    // All-ASCII-whitespace input is rejected without calling the text service.
    const bool plainBlank = std::all_of(query.begin(), query.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
    // Wide and other Unicode spaces (an input method's full-width space) are blank too.
    return !plainBlank && !TextServices::trimmed(query).empty();
}

std::optional<std::size_t> LaunchPanelNavigator::flatStartIndex(int page, const Pages& pages) {
    if (page < 0 || page >= static_cast<int>(pages.size())) return std::nullopt;
    std::size_t start = 0;
    for (int p = 0; p < page; ++p) start += pages[p].size();
    return start;
}

bool LaunchPanelNavigator::moveKeyboardSelection(SearchSelectionMove move, const Context& context) {
    // During a carry the key is swallowed; with a folder open it is left unconsumed for the
    // folder.
    if (context.isCarryingTile) return true;
    if (context.isFolderOpen) return false;
    const std::size_t n = flatCount(context.pages);
    if (n == 0) return false;
    const auto index = flatIndexOf(context.pages, selection_);
    if (!index) {
        // Without a selection, outside search only down and right create one, on the current
        // page's first item; up and left are consumed and select nothing.
        if (context.isSearching || move == SearchSelectionMove::down || move == SearchSelectionMove::right) {
            auto start = flatStartIndex(currentPage_, context.pages);
            // Falls back to the very first item when the current page is out of range or is an
            // empty last page.
            if (!start || *start >= n) start = 0;
            selection_ = flatItem(context.pages, *start)->id;
        }
        return true;
    }
    const std::size_t i = *index;
    std::size_t target = i;
    switch (move) {
        // Up from the first row goes to item 0 rather than staying put; down at the end stops on
        // the last item.
        case SearchSelectionMove::up: target = i >= columns ? i - columns : 0; break;
        case SearchSelectionMove::down: target = std::min(i + columns, n - 1); break;
        case SearchSelectionMove::left: target = i >= 1 ? i - 1 : 0; break;
        case SearchSelectionMove::right: target = std::min(i + 1, n - 1); break;
    }
    if (target == i) return true;
    const int page = pageHolding(context.pages, target);
    // Crossing onto another page selects that page's first item, not the target. Example: with 35
    // per page, down from index 30 aims at 37 on page 1, which turns the page and selects index
    // 35.
    if (page == currentPage_) selection_ = flatItem(context.pages, target)->id;
    else turnToPage(page, context);
    return true;
}

bool LaunchPanelNavigator::movePageBy(int delta, const Context& context) {
    if (context.isCarryingTile) return true;
    if (context.isFolderOpen) return false;
    const int count = static_cast<int>(context.pages.size());
    // With zero or one page the destination is 0.
    const int destination = count > 1 ? std::clamp(currentPage_ + delta, 0, count - 1) : 0;
    if (destination != currentPage_) turnToPage(destination, context);
    return true;
}

void LaunchPanelNavigator::turnToPage(int page, const Context& context) {
    // currentPage is set before the callback so the view reads the new page.
    currentPage_ = page;
    if (onPageTurn) onPageTurn(page);
    moveKeyboardSelectionToFirstItem(page, context);
}

void LaunchPanelNavigator::tapPageDot(int page, const Context& context) {
    if (page == currentPage_) return;
    turnToPage(page, context);
}

std::optional<LaunchItem> LaunchPanelNavigator::commitTarget(const Context& context) const {
    if (flatCount(context.pages) == 0) return std::nullopt;
    // The selection wins; in search mode without one, the first flat item is the best result.
    if (const auto index = flatIndexOf(context.pages, selection_)) return *flatItem(context.pages, *index);
    if (context.isSearching) return *flatItem(context.pages, 0);
    return std::nullopt;
}

void LaunchPanelNavigator::moveKeyboardSelectionToFirstItem(int page, const Context& context) {
    // An absent selection stays absent; a missing or empty page clears an existing one.
    if (!selection_) return;
    if (page < 0 || page >= static_cast<int>(context.pages.size()) || context.pages[page].empty()) {
        selection_.reset();
        return;
    }
    selection_ = context.pages[page].front().id;
}

void LaunchPanelNavigator::ensureKeyboardSelectionIsValid(const Context& context) {
    if (flatCount(context.pages) == 0) {
        selection_.reset();
        return;
    }
    if (flatIndexOf(context.pages, selection_)) return;
    // In search the first result is chosen, so a selection exists whenever results do.
    if (context.isSearching) selection_ = flatItem(context.pages, 0)->id;
    else selection_.reset();
}

LaunchPanelNavigator::QueryChange LaunchPanelNavigator::searchQueryChanged(std::string_view oldQuery,
                                                                          std::string_view newQuery,
                                                                          const Context& context) {
    const bool was = isSearchQuery(oldQuery), is = isSearchQuery(newQuery);
    QueryChange change;
    if (was && !is) {
        change.transition = QueryTransition::leave;
        // Leaving restores the page searching began on; refining restarts at page 0 because the
        // result pages changed.
        if (pageBeforeSearch_) currentPage_ = *pageBeforeSearch_;
        pageBeforeSearch_.reset();
    } else if (was && is) {
        change.transition = QueryTransition::refine;
        currentPage_ = 0;
    } else if (!was && is) {
        change.transition = QueryTransition::enter;
        change.pageBeforeSearch = currentPage_;
        change.totalPages = static_cast<int>(context.pages.size());
        pageBeforeSearch_ = currentPage_;
        currentPage_ = 0;
    }
    // Any transition drops the old selection; the call after it then selects the first result in
    // search or leaves it empty.
    if (change.transition != QueryTransition::none) selection_.reset();
    ensureKeyboardSelectionIsValid(context);
    return change;
}

void LaunchPanelNavigator::applyPageMutationResult(const PageMutationResult& result, const Context& context) {
    if (result.isNone()) return;
    // The page count given is that of the pages after the edit.
    const auto adjusted = PageIndexAdjustment::apply({currentPage_, pageBeforeSearch_}, result,
                                                     static_cast<int>(context.pages.size()));
    currentPage_ = adjusted.currentPage;
    pageBeforeSearch_ = adjusted.pageBeforeSearch;
    ensureKeyboardSelectionIsValid(context);
}

void LaunchPanelNavigator::resetForLaunchSortChange() {
    currentPage_ = 0;
    pageBeforeSearch_.reset();
    selection_.reset();
}

void LaunchPanelNavigator::clampCurrentPage(int pageCount) {
    // Example: page 4 with 3 pages becomes 2; a count of 0 gives page 0.
    currentPage_ = std::min(currentPage_, std::max(pageCount - 1, 0));
}

int LaunchPanelNavigator::searchDragTargetPage() const {
    // While a search is active the remembered page is used.
    return pageBeforeSearch_.value_or(currentPage_);
}

}  // namespace tilio
