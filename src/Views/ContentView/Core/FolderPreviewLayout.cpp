/*
 * Lays out a folder icon's preview. It picks at most nine visible non-folder children, and sizes a
 * glass square and a three-column grid of mini cells in proportion to the icon, with floors of 10
 * for a cell and 2 for a gap on small icons.
 */
#include "Views/ContentView/Core/FolderPreviewLayout.hpp"

#include <algorithm>

namespace tilio {

std::vector<LaunchItem> FolderPreviewLayout::previewItems(const std::vector<LaunchItem>& items) {
    std::vector<LaunchItem> shown;
    for (const auto& item : items) {
        // Hidden items and nested folders are skipped and do not count toward the nine.
        if (item.isHidden || item.kind == LaunchItemKind::folder) continue;
        shown.push_back(item);
        if (shown.size() == maximumItems) break;
    }
    return shown;
}

FolderPreviewLayout::FolderPreviewLayout(double s, bool isDropTarget)
    : iconSize(s),
      glassSide(s * (isDropTarget ? 104.0 : 82.0) / 102),
      boxSide(s * 82 / 102),
      cell(std::max(s * 17 / 102, 10.0)),
      spacing(s * 4 / 102 >= 2 ? s * 4 / 102 : 2),
      inset(std::max((s * 82 / 102 - (3 * cell + 2 * spacing)) * 0.5, 0.0)) {}

Rect FolderPreviewLayout::cellFrame(int index) const {
    // The box is centred in the icon square; the grid starts at its inset.
    const double boxOrigin = (iconSize - boxSide) / 2;
    const int column = index % columns, row = index / columns;
    return {boxOrigin + inset + column * (cell + spacing), boxOrigin + inset + row * (cell + spacing), cell, cell};
}

Rect FolderPreviewLayout::glassFrame() const {
    return {(iconSize - glassSide) / 2, (iconSize - glassSide) / 2, glassSide, glassSide};
}

}  // namespace tilio
