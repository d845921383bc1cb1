#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Models/TilioLaunchSort.hpp"
#include "Stores/PageMutationResult.hpp"
#include "Views/ContentView/Core/SearchSelectionMove.hpp"

namespace tilio {

// The launch panel's page, search and keyboard-selection state and every
// decision made on it: arrow keys over the flat order of the visible pages,
// page turns, Return, entering and leaving search with the page remembered,
// keeping the indexes right after a layout edit removed pages, and the reset
// after a change of order. Qt-free; the panel view feeds it the store's
// visible pages (35 a page, current order) on each call and carries out the
// page turns it asks for.
//
// Invariant after every call given the pages: the selection is none or the
// id of an item on those pages; in search mode it is never none while a
// result exists.
class LaunchPanelNavigator {
public:
    using Pages = std::vector<std::vector<LaunchItem>>;
    static constexpr int columns = 7;  // a vertical arrow steps this far in the flat order

    struct Context {
        const Pages& pages;
        bool isSearching = false;
        bool isFolderOpen = false;
        bool isCarryingTile = false;  // a carry is under way (PanelCarry): the page shown stays
    };

    enum class QueryTransition { none, enter, refine, leave };
    struct QueryChange {
        QueryTransition transition = QueryTransition::none;
        int pageBeforeSearch = 0;  // on entering: the page left behind
        int totalPages = 0;        // on entering: the result pages
    };

    // Called with the target page whenever the keyboard (or a page dot) turns
    // the page: the view asks the grid to slide there. currentPage already holds it.
    std::function<void(int page)> onPageTurn;

    int currentPage() const { return currentPage_; }
    // The grid's binding writes this when the user turns pages with the pointer.
    void setCurrentPage(int page) { currentPage_ = page; }
    std::optional<int> pageBeforeSearch() const { return pageBeforeSearch_; }
    const std::optional<Uuid>& keyboardSelectionID() const { return selection_; }
    void clearKeyboardSelection() { selection_.reset(); }

    // Arrows: true when the key is consumed. While a carry is under way the arrows and page turns are consumed
    // and change nothing.
    bool moveKeyboardSelection(SearchSelectionMove move, const Context& context);
    // Command-Left / Command-Right: consumed whenever no folder is open.
    bool movePageBy(int delta, const Context& context);
    // Return: the item to open, the selection or in search mode the best result.
    std::optional<LaunchItem> commitTarget(const Context& context) const;
    // Re-seats an existing selection on the page's first item; never creates one.
    void moveKeyboardSelectionToFirstItem(int page, const Context& context);
    void ensureKeyboardSelectionIsValid(const Context& context);
    // A page dot: turns there unless it is the page shown.
    void tapPageDot(int page, const Context& context);

    // The query changed from `oldQuery` to `newQuery`; `context` holds the pages with the new query in force.
    QueryChange searchQueryChanged(std::string_view oldQuery, std::string_view newQuery, const Context& context);
    // A layout edit removed pages; `context` holds the pages after it.
    void applyPageMutationResult(const PageMutationResult& result, const Context& context);
    // The stored order changed: start clean on the first page.
    void resetForLaunchSortChange();
    // The panel's size changed.
    void clampCurrentPage(int pageCount);

    // Where a search result dragged into the grid goes, under every order:
    // the page the search began on, else the page shown.
    int searchDragTargetPage() const;
    // The view has moved the dragged result and ends the search.
    void didPlaceSearchDrag() { selection_.reset(); }

    static bool isSearchQuery(std::string_view query);
    // Flat index of a page's first item; none outside the pages.
    static std::optional<std::size_t> flatStartIndex(int page, const Pages& pages);

private:
    void turnToPage(int page, const Context& context);

    int currentPage_ = 0;
    std::optional<int> pageBeforeSearch_;
    std::optional<Uuid> selection_;
};

}  // namespace tilio
