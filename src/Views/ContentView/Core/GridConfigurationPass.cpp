#include "Views/ContentView/Core/GridConfigurationPass.hpp"

#include <algorithm>

namespace tilio {

int clampedPageIndex(int requested, int pageCount) {
    return pageCount <= 0 ? 0 : std::clamp(requested, 0, pageCount - 1);
}

GridConfigurationDecision decideGridConfiguration(const GridConfigurationInput& in) {
    GridConfigurationDecision d;
    d.geometryChanged = !(in.oldGeometry == in.newGeometry);
    d.clampedPage = clampedPageIndex(in.requestedPage, in.newPageCount);

    // A request whose page the grid already shows is never animated; one that
    // arrives with other changes waits for a later pass.
    if (in.pageTurnRequest && in.pageTurnRequest->id != in.handledPageTurnRequestID &&
        in.pageTurnRequest->targetPage == d.clampedPage && !in.contentChanged && !d.geometryChanged &&
        d.clampedPage != in.oldCurrentPage)
        d.animatePageChange = true;

    // Waits until the store has removed the record the grid still shows.
    d.acceptCompaction = in.compactionRequest && in.compactionRequest->id != in.handledCompactionRequestID &&
                         in.removedItemHasTileRecord && !in.removedItemIsInNewPages;

    d.refreshRenderedContents = (in.renderedBackingScale && *in.renderedBackingScale != in.currentBackingScale) ||
                                !(in.oldMetrics == in.newMetrics);
    if (in.contentChanged) d.layers = GridConfigurationDecision::Layers::rebuild;
    else if (d.geometryChanged) d.layers = GridConfigurationDecision::Layers::relayout;
    return d;
}

}  // namespace tilio
