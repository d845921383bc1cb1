#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Views/ContentView/Core/AppTileMetrics.hpp"

namespace tilio {

// What identifies a rendered tile picture: everything that changes how an
// application tile looks at a given size and scale.
namespace TileImageKey {

// The requested scale rounded to two decimals (halves away from zero), at
// least 2: pictures are always made at twice their point size or more.
double effectiveScale(double requestedScale);

// Twelve parts joined by "|": identifier, tile name, source path, kind, the
// preview items' identifiers joined by ",", width, height, icon size, label
// font size, pressed, dragging, effective scale. Numbers as the shortest
// text that reads back the same, always with a fraction ("167.0").
std::string make(const LaunchItem& item, const std::vector<LaunchItem>& previewItems, Size size,
                 double effectiveScale, const AppTileMetrics& metrics, bool isPressed, bool isDragging);

// Bytes of a 4-byte-per-pixel bitmap of that size: each side rounded up, at least 1 pixel.
std::size_t cost(Size size, double effectiveScale);

}  // namespace TileImageKey

// The name a tile shows: the custom name when set, else the display name.
inline const std::string& tileName(const LaunchItem& item) {
    return item.customDisplayName ? *item.customDisplayName : item.displayName;
}

}  // namespace tilio
