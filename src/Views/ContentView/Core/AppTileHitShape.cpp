/*
 * Places a tile's icon square and label box inside a frame and tests points against them. The
 * icon, the gap and the label form one block centred in the frame.
 */
#include "Views/ContentView/Core/AppTileHitShape.hpp"

#include <algorithm>
#include <cmath>

namespace tilio {

Rect AppTileHitShape::iconRect(const Rect& in) const {
    const double contentHeight = iconSize + labelSpacing + labelHeight;
    // Example: in a 100×120 frame with icon 64, gap 5 and label 16, the 85-high block starts at
    // 17.5, so the label starts at 86.5.
    return {in.midX() - iconSize / 2, in.midY() - contentHeight / 2, iconSize, iconSize};
}

Rect AppTileHitShape::labelRect(const Rect& in) const {
    return {in.midX() - labelWidth / 2, iconRect(in).maxY() + labelSpacing, labelWidth, labelHeight};
}

std::vector<ContinuousRoundedRect> AppTileHitShape::path(const Rect& in) const {
    return {ContinuousRoundedRect(iconRect(in), 4), ContinuousRoundedRect(labelRect(in), 3)};
}

bool AppTileHitShape::contains(const Rect& in, Point point) const {
    for (const auto& part : path(in))
        if (part.contains(point)) return true;
    return false;
}

bool tileContentContains(const Rect& frame, double iconSize, double labelSpacing, double labelHeight,
                         double labelTextWidth, Point p) {
    if (!frame.contains(p)) return false;
    const Point local{p.x - frame.minX(), p.y - frame.minY()};
    const double w = frame.width(), h = frame.height();
    const Rect icon{(w - iconSize) / 2, (h - (iconSize + labelSpacing + labelHeight)) / 2, iconSize, iconSize};
    if (icon.contains(local)) return true;
    // The label box is the measured text width rounded up, but never wider than the frame: a width
    // of 130.2 in a 120-wide frame gives 120.
    const double labelWidth = std::min(w, std::ceil(labelTextWidth));
    return Rect{(w - labelWidth) / 2, icon.maxY() + labelSpacing, labelWidth, labelHeight}.contains(local);
}

}  // namespace tilio
