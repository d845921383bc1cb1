/*
 * Paints a folder's preview icon from a FolderPreviewLayout built for its size and drop state: the
 * optional glass square centred in the tile, then one mini icon per shown child in its cell.
 */
#include "Views/ContentView/FolderPreviewIcon.hpp"

#include "Platform/Qt/TilePainter.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/Core/FolderPreviewLayout.hpp"
#include "Views/ContentView/FolderGlassBackground.hpp"

namespace tilio {

void FolderPreviewIcon::paint(TilePainter& painter, Point origin, double scale) const {
    const FolderPreviewLayout layout(size, isDropTarget);
    if (showsBackground)
        FolderGlassBackground{layout.glassSide, std::nullopt, !isDropTarget}.paint(
            painter, {origin.x + size / 2, origin.y + size / 2});
    // Only the children previewItems picks are drawn, and child i takes cell i, moved from layout
    // coordinates to `origin`.
    const auto shown = FolderPreviewLayout::previewItems(items);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Rect cell = layout.cellFrame(int(i)).offsetBy(origin.x, origin.y);
        painter.drawImage(cell, AppTile::icon(shown[i], layout.cell, scale));
    }
}

}  // namespace tilio
