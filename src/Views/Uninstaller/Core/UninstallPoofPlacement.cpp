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

// The constants are the folder overlay's own layout values.
std::optional<Point> centerInFolder(const LaunchItem& item, const UninstallPoofPlacement::Input& input, double lift) {
    const auto& folder = *input.openFolder;
    if (!item.parentID || *item.parentID != folder.folderID) return std::nullopt;
    const auto k = positionOf(folder.children, item.id);
    if (!k) return std::nullopt;
    const double W = input.panelSize.width, H = input.panelSize.height;
    const int rows = folder.rowCount;
    const double needed =
        rows * input.tileHeight + 112 + std::max(rows - 1, 0) * clampTo(0.055 * H, 34, 54);
    const double layoutHeight = std::max(folder.panelHeight, needed);
    const int columns = std::max(folder.columnCount, 1);
    const auto column = static_cast<double>(*k % columns);
    const auto row = static_cast<double>(*k / columns);
    const double inset = clampTo(0.045 * W, 42, 84);
    const double panelWidth = std::max(W - std::max(0.06 * W, 96.0), 520.0);
    const double columnWidth = (panelWidth - 2 * inset) / columns;
    const double x = inset + (column + 0.5) * columnWidth;
    const double spacing = folder.rowSpacing ? folder.rowSpacing(layoutHeight) : 0;
    const double y = 42 + input.tileHeight / 2 + row * (input.tileHeight + spacing);
    return Point{folder.origin.x + x, folder.origin.y + y - lift};
}

}  // namespace

Point UninstallPoofPlacement::center(const LaunchItem& item, const Input& input) {
    const double W = input.panelSize.width, H = input.panelSize.height;
    const double lift = labelLift(input);
    if (input.openFolder)
        if (auto point = centerInFolder(item, input, lift)) return *point;
    const int pageCount = static_cast<int>(input.pages.size());
    const int page = input.currentPage >= 0 && input.currentPage < pageCount ? input.currentPage : 0;
    if (page < pageCount) {
        if (const auto i = positionOf(input.pages[page], item.id)) {
            const double margin = clampTo(0.08 * W, 88, 150);
            const double top = std::max(0.08 * H, 100.0) + 120;
            const double bottom = H - 30 - 98;
            const auto column = static_cast<double>(*i % columns);
            const auto row = static_cast<double>(*i / columns);
            const double x = margin + (column + 0.5) * (W - 2 * margin) / columns;
            const double y = top + row * (bottom - top) / 4;
            return {x, y - lift};
        }
    }
    return {W / 2, H / 2};
}

}  // namespace tilio
