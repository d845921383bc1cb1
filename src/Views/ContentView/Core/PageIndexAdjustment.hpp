#pragma once

#include <optional>

#include "Stores/PageMutationResult.hpp"

namespace tilio {

// The panel's page indexes after a layout edit removed pages.
//
// The store reports removals in the order they happened, each position taken
// from the page order as it stood just before that removal. The entries are
// applied one after another with a running index: an entry below it lowers it
// by one; an entry equal to it means the shown page went away, and the same
// index then shows the page that followed (or the new last page when it was
// the last). Sorting the entries, or falling back to the index from before the
// edit, lands on the wrong page when several pages go at once.
struct PageIndexAdjustment {
    int currentPage = 0;
    std::optional<int> pageBeforeSearch;

    // `pageCountAfter` is the count of visible pages once the edit is done.
    static PageIndexAdjustment apply(PageIndexAdjustment indexes, const PageMutationResult& result,
                                     int pageCountAfter);

    bool operator==(const PageIndexAdjustment&) const = default;
};

}  // namespace tilio
