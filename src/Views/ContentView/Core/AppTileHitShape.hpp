#pragma once

#include <vector>

#include "Platform/ContinuousRoundedRect.hpp"
#include "Platform/Geometry.hpp"

namespace tilio {

// The parts of a tile that take clicks: the icon square and the label's text,
// both centred in the tile's frame and with continuous corners (4 and 3 points).
struct AppTileHitShape {
    double iconSize = 0;
    double labelSpacing = 5;
    double labelHeight = 16;
    double labelWidth = 0;

    Rect iconRect(const Rect& in) const;
    Rect labelRect(const Rect& in) const;
    // The outlines, icon first; drawing and hit tests use the same ones.
    std::vector<ContinuousRoundedRect> path(const Rect& in) const;
    bool contains(const Rect& in, Point point) const;
};

// Whether a point (page coordinates) hits a grid tile: inside the frame, and
// on the icon square or on the label's text (its measured width, at most the
// frame's width) - never on the transparent rest of the frame.
bool tileContentContains(const Rect& frame, double iconSize, double labelSpacing, double labelHeight,
                         double labelTextWidth, Point point);

}  // namespace tilio
