#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// Where an item's icon is drawn on the panel (origin top left, y down): in the
// open folder's grid, on the shown page of the root grid, else the panel's
// centre. The popover points at it and the poof is centred on it.
struct UninstallPoofPlacement {
    struct Input {
        Size panelSize;
        double tileHeight = 0;
        double iconSize = 0;
        double labelSpacing = 5;
        double labelLineHeight = 16;  // the label font's line height, rounded up
        std::vector<std::vector<LaunchItem>> pages;  // visible pages, each in display order
        int currentPage = 0;
        // The centre of an open folder member's tile as the folder overlay shows it now;
        // empty for an item the overlay does not show.
        std::function<std::optional<Point>(const LaunchItem&)> openFolderTileCenter;
    };

    static constexpr int columns = 7;

    // How far the icon's centre lies above its tile's centre.
    static double labelLift(const Input& input) { return (input.labelLineHeight + input.labelSpacing) / 2; }
    static Point center(const LaunchItem& item, const Input& input);
};

}  // namespace tilio
