/*
 * Connects an uninstall panel flow to a foreground layer and the store. attach fills a Panel with
 * closures holding raw pointers to both: placement measures the grid as it is at that moment so
 * the poof can find a tile, removeRecord and didRemoveRecord split a removal between store and
 * view, and the rest forward the panel's callbacks. of finds the flow again as a direct child of
 * the layer.
 */
#include "Views/Uninstaller/UninstallForegroundLayerFlow.hpp"

#include <QFontMetricsF>
#include <cmath>

#include "Views/ContentView/Core/TilioPanelCallbacks.hpp"
#include "Stores/TilioStore.hpp"
#include "Views/ContentView/FolderOverlayView.hpp"
#include "Views/ContentView/Core/PagedGridGeometry.hpp"
#include "Views/TilioForegroundLayer.hpp"
#include "Views/Uninstaller/UninstallPopoverStyle.hpp"

namespace tilio {

namespace {

// The paged grid's page geometry for a panel size.
PagedGridGeometry gridGeometry(double width, double height) {
    PagedGridGeometry geometry;
    geometry.pageWidth = width;
    geometry.pageHeight = height;
    // The margin is 8% of the width held between 88 and 150: 1440 gives 115.2, 1000 gives 88.
    geometry.horizontalMargin = std::max(88.0, std::min(0.08 * width, 150.0));
    // The grid starts 120 below the larger of 8% of the height and 100: a 900-high panel gives 100
    // + 120 = 220.
    geometry.gridTopY = std::max(0.08 * height, 100.0) + 120;
    // The grid ends 128 above the bottom: 772 for a 900-high panel.
    geometry.gridBottomY = height - 30 - 98;
    return geometry;
}

double labelLineHeight() {
    const QFontMetricsF metrics(UninstallPopoverStyle::font(13));
    // Rounding up gives whole-pixel label lines.
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

}  // namespace

UninstallPanelFlow* UninstallForegroundLayerFlow::attach(TilioForegroundLayer& layer, TilioStore& store,
                                                         const TilioPanelCallbacks& callbacks, Services services) {
    TilioForegroundLayer* view = &layer;
    TilioStore* storePointer = &store;
    UninstallPanelFlow::Panel panel;
    panel.view = view;
    // The input is built on each call, so it follows the panel's current size, pages and page.
    panel.placement = [view, storePointer] {
        UninstallPoofPlacement::Input input;
        input.panelSize = {static_cast<double>(view->width()), static_cast<double>(view->height())};
        input.labelLineHeight = labelLineHeight();
        const auto metrics = gridGeometry(input.panelSize.width, input.panelSize.height).tileMetrics(input.labelLineHeight);
        input.tileHeight = metrics.tileHeight;
        input.iconSize = metrics.iconSize;
        input.labelSpacing = metrics.labelSpacing;
        input.pages = view->pages();
        input.currentPage = view->currentPage();
        input.openFolderTileCenter = [view, storePointer](const LaunchItem& item) -> std::optional<Point> {
            // Only an item whose parent is the open folder gets a position from the overlay.
            if (storePointer->openFolderID() != item.parentID) return std::nullopt;
            const FolderOverlayView& overlay = view->folderOverlay();
            const auto tile = overlay.tileCenter(item.id);
            if (!tile) return std::nullopt;
            // The overlay's tile centre is mapped into the layer's coordinates.
            const QPointF at = overlay.mapTo(view, *tile);
            return Point{at.x(), at.y()};
        };
        return input;
    };
    // The store outlives every panel: a record removed after the panel went still reaches it.
    panel.removeRecord = [storePointer](const LaunchItem& item) {
        const PageMutationResult result = storePointer->removeApplicationRecord(item);
        // Saving straight after the removal keeps the record from reappearing on the next load.
        storePointer->savePages();
        return result;
    };
    panel.didRemoveRecord = [view, storePointer](const PageMutationResult& removed) {
        view->applyPageMutationResult(removed);
        const auto& open = storePointer->openFolderID();
        // After a removal, an open folder that is no longer among the store's items is closed.
        if (open) {
            const auto items = storePointer->items();
            if (std::none_of(items.begin(), items.end(), [&](const LaunchItem& item) { return item.id == *open; }))
                storePointer->setOpenFolderID(std::nullopt);
        }
        view->update();
    };
    panel.focusSearchField = [storePointer] { storePointer->requestSearchFocus(); };
    panel.onModalInteractionChanged = callbacks.onModalInteractionChanged;
    panel.onRestoreFocusAfterModalInteraction = callbacks.onRestoreFocusAfterModalInteraction;
    panel.onOpenUninstallerSettings = callbacks.onOpenUninstallerSettings;
    // Every flow state change refreshes the grid.
    panel.onStateChanged = [view] { view->refreshGrid(); };
    // The starting full disk access comes from the layer; later checks go through the layer's
    // static detector.
    return new UninstallPanelFlow(
        std::move(panel),
        {std::move(services.engine), std::move(services.helper), [] { return TilioForegroundLayer::detectFullDiskAccess(); }},
        layer.hasFullDiskAccess());
}

UninstallPanelFlow* UninstallForegroundLayerFlow::of(const QWidget& layer) {
    // Only direct children are searched; a layer without a flow gives null.
    return layer.findChild<UninstallPanelFlow*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace tilio
