/*
 * Computes where an item's icon sits. For an open folder it uses the tile's centre; otherwise it
 * uses the item's slot in the seven-column grid of the shown page. Each of these is raised by
 * labelLift; failing both, the panel's centre is used.
 */
#include "Views/Uninstaller/Core/UninstallPoofPlacement.hpp"

#include <algorithm>

namespace tilio {

namespace {

double clampTo(double value, double low, double high) { return std::max(low, std::min(value, high)); }

std::optional<std::size_t> positionOf(const std::vector<LaunchItem>& items, const Uuid& id) {
    auto found = std::ranges::find_if(items, [&](const LaunchItem& item) { return item.id == id; });
    if (found == items.end()) return std::nullopt;
    return static_cast<std::size_t>(found - items.begin());
}

}  // namespace

Point UninstallPoofPlacement::center(const LaunchItem& item, const Input& input) {
    const double W = input.panelSize.width, H = input.panelSize.height;
    const double lift = labelLift(input);
    if (item.parentID && input.openFolderTileCenter)
        if (const auto tile = input.openFolderTileCenter(item)) return {tile->x, tile->y - lift};
    const int pageCount = static_cast<int>(input.pages.size());
    // An out-of-range page index falls back to page 0. An item that is not on that page gets the
    // unraised panel centre.
    const int page = input.currentPage >= 0 && input.currentPage < pageCount ? input.currentPage : 0;
    if (page < pageCount) {
        if (const auto i = positionOf(input.pages[page], item.id)) {
            const double margin = clampTo(0.08 * W, 88, 150);
            const double top = std::max(0.08 * H, 100.0) + 120;
            const double bottom = H - 30 - 98;
            const auto column = static_cast<double>(*i % columns);
            const auto row = static_cast<double>(*i / columns);
            // For a 1400 × 900 panel: margin 112, top 220, bottom 772. Index 9 sits at column 2,
            // row 1, so x = 112 + 2.5 × 168 = 532 and y = 358, drawn at 347.5 with the default
            // lift of 10.5.
            const double x = margin + (column + 0.5) * (W - 2 * margin) / columns;
            const double y = top + row * (bottom - top) / 4;
            return {x, y - lift};
        }
    }
    return {W / 2, H / 2};
}

}  // namespace tilio
