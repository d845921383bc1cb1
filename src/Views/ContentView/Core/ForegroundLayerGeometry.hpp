#pragma once

#include <optional>

#include "Platform/Geometry.hpp"

namespace tilio {

// Where the launch panel places its parts for a panel size, and how the open
// folder's morph dims them. Origin top left, points.
struct ForegroundLayerGeometry {
    static constexpr int columns = 7;
    static constexpr int rows = 5;
    static constexpr int pageSize = columns * rows;

    static constexpr double headerSpacing = 12;        // search capsule to gear button
    static constexpr double searchCapsuleMaxWidth = 280;
    static constexpr double searchCapsuleHeight = 44;
    static constexpr double settingsButtonSize = 44;
    static constexpr double pageDotSize = 7;
    static constexpr double pageDotSpacing = 8;
    static constexpr double pageDotsInsetX = 12;
    static constexpr double pageDotsInsetY = 8;

    Size panel;

    double headerCenterY() const;  // max(8 % of the height, 100)
    double pageDotsCenterY() const { return panel.height - 30; }
    // The search capsule and the gear button, centred together on the header line.
    Rect searchCapsuleFrame() const;
    Rect settingsButtonFrame() const;

    // What the grid is given.
    double horizontalMargin() const;
    double gridTopY() const { return headerCenterY() + 120; }
    double gridBottomY() const { return pageDotsCenterY() - 98; }

    // The dot row for `count` dots (at least one): the whole row's frame and dot i's.
    Rect pageDotsFrame(int count) const;
    Rect pageDotFrame(int index, int count) const;
    // The dot under a point of the row (its inset included), or none.
    std::optional<int> pageDotAt(Point point, int count) const;
};

// The folder overlay's effect on the panel behind it, for a morph progress p
// in 0…1 (0 = the folder's icon, 1 = the open panel). Off while no folder is
// open or a folder drag has left the folder.
struct FolderBackdropEffect {
    double chromeOpacity = 1;   // header and grid fade over the last 45 % of the morph
    double gridBlurRadius = 0;  // from 45 % on, up to 5
    double gridScale = 1;       // from 45 % on, down to 0.92

    static FolderBackdropEffect at(bool effectsOn, double progress);
    bool operator==(const FolderBackdropEffect&) const = default;
};

}  // namespace tilio
