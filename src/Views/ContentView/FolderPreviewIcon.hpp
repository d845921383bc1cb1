#pragma once

#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"

namespace tilio {

class TilePainter;

// A folder's icon: the glass square with up to nine mini icons of its
// children in three columns, rows from the top.
struct FolderPreviewIcon {
    std::vector<LaunchItem> items;  // the children, in display order
    bool isDropTarget = false;
    double size = 0;  // the tile's icon size
    bool showsBackground = true;

    bool operator==(const FolderPreviewIcon&) const = default;

    // Paints the icon in the square of side `size` whose top left is `origin`;
    // mini icons are drawn for `scale` pixels a point.
    void paint(TilePainter& painter, Point origin, double scale) const;
};

}  // namespace tilio
