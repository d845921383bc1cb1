#pragma once

#include <optional>

#include "Views/ContentView/Core/AppTileMetrics.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"
#include "Views/ContentView/Core/PagedGridRequests.hpp"

namespace tilio {

// What one configuration pass of the paged grid has to do, decided from the
// values before and after it. The grid view only carries the decision out.
struct GridConfigurationInput {
    bool contentChanged = false;  // pages, folder children or the reordering flag differ
    PagedGridGeometry oldGeometry;
    PagedGridGeometry newGeometry;
    int requestedPage = 0;
    int newPageCount = 0;
    int oldCurrentPage = 0;

    std::optional<PageTurnAnimationRequest> pageTurnRequest;
    std::optional<Uuid> handledPageTurnRequestID;

    std::optional<GridCompactionAnimationRequest> compactionRequest;
    std::optional<Uuid> handledCompactionRequestID;
    bool removedItemHasTileRecord = false;
    bool removedItemIsInNewPages = false;

    std::optional<double> renderedBackingScale;  // nil before the first rendering
    double currentBackingScale = 2;
    AppTileMetrics oldMetrics;
    AppTileMetrics newMetrics;
};

struct GridConfigurationDecision {
    enum class Layers { rebuild, relayout, renderCurrentPageIfMissing };

    bool geometryChanged = false;
    int clampedPage = 0;
    bool animatePageChange = false;       // and the page-turn request counts as handled
    bool acceptCompaction = false;        // capture former frames; the request counts as handled
    bool refreshRenderedContents = false;  // a relayout draws the application tiles again
    Layers layers = Layers::renderCurrentPageIfMissing;

    bool operator==(const GridConfigurationDecision&) const = default;
};

GridConfigurationDecision decideGridConfiguration(const GridConfigurationInput& input);

// The requested page limited to the pages there are; 0 without pages.
int clampedPageIndex(int requested, int pageCount);

}  // namespace tilio
