#include "Views/ContentView/Core/PageIndexAdjustment.hpp"

#include <algorithm>

namespace tilio {

PageIndexAdjustment PageIndexAdjustment::apply(PageIndexAdjustment indexes, const PageMutationResult& result,
                                               int pageCountAfter) {
    const auto& removed = result.removedPagePositions;
    if (removed.empty()) return indexes;
    const int lastAfter = std::max(pageCountAfter - 1, 0);

    // Pages that existed before the k-th removal: the final count plus the removals still to come.
    int running = indexes.currentPage;
    for (std::size_t k = 0; k < removed.size(); ++k) {
        const auto q = removed[k];
        if (q < running) --running;
        // q == running: the shown page went; the index now names the page that followed.
        const int countAfterThis = pageCountAfter + static_cast<int>(removed.size() - k - 1);
        running = std::clamp(running, 0, std::max(countAfterThis - 1, 0));
    }
    indexes.currentPage = std::clamp(running, 0, lastAfter);

    if (indexes.pageBeforeSearch) {
        int v = *indexes.pageBeforeSearch;
        bool gone = false;
        for (const auto q : removed) {
            if (q < v) --v;
            else if (q == v) {
                gone = true;
                break;
            }
        }
        indexes.pageBeforeSearch = gone ? std::nullopt : std::optional<int>(std::max(v, 0));
    }
    return indexes;
}

}  // namespace tilio
