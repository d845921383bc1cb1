#pragma once

#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"

namespace tilio {

// Where a folder icon draws its glass square and up to nine mini icons.
struct FolderPreviewLayout {
    static constexpr int columns = 3;
    static constexpr std::size_t maximumItems = 9;

    // The children shown: hidden items and folders left out, at most the first nine.
    static std::vector<LaunchItem> previewItems(const std::vector<LaunchItem>& items);

    // For an icon of side `iconSize`: the glass square's side (82/102 of the
    // icon, 104/102 while a drop target), the mini cells and their gaps.
    FolderPreviewLayout(double iconSize, bool isDropTarget);

    double iconSize;
    double glassSide;
    double boxSide;  // the mini grid's box: always 82/102 of the icon
    double cell;     // at least 10
    double spacing;  // at least 2
    double inset;    // from the box's top and left edge, never negative

    // The frame of preview cell `index`, in the icon's own square (origin top left).
    Rect cellFrame(int index) const;
    Rect glassFrame() const;
};

}  // namespace tilio
