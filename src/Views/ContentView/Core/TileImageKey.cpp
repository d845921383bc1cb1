/*
 * Turns how an application tile looks into a cache key and a byte cost. effectiveScale normalises
 * a requested scale, make joins every look-affecting value at that scale into one bar-separated
 * text, and cost gives the bytes of a bitmap drawn at that size and scale.
 */
#include "Views/ContentView/Core/TileImageKey.hpp"

#include <algorithm>
#include <cmath>

#include "Stores/IconCache.hpp"

namespace tilio::TileImageKey {

// Example: 2.5 gives round(250)/100 = 2.5, while 1.5 rounds to 1.5 and is raised to the floor of
// 2.0.
double effectiveScale(double requestedScale) {
    return std::max(std::round(requestedScale * 100) / 100, 2.0);
}

std::string make(const LaunchItem& item, const std::vector<LaunchItem>& previewItems, Size size,
                 double effectiveScale, const AppTileMetrics& metrics, bool isPressed, bool isDragging) {
    std::string previews;
    for (const auto& preview : previewItems) {
        // The comma goes only between identifiers, so no previews give an empty part and one
        // preview gives its identifier alone.
        if (!previews.empty()) previews += ',';
        previews += preview.id.toString();
    }
    auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string key;
    key.reserve(160 + previews.size() + item.sourcePath.size());
    for (const std::string& part :
         {item.id.toString(), tileName(item), item.sourcePath, std::string(rawValue(item.kind)), previews,
          IconCache::numberText(size.width), IconCache::numberText(size.height),
          IconCache::numberText(metrics.iconSize), IconCache::numberText(metrics.labelFontSize),
          std::string(flag(isPressed)), std::string(flag(isDragging)), IconCache::numberText(effectiveScale)}) {
        key += part;
        key += '|';
    }
    // The list always has twelve parts, so there is always one trailing bar to drop.
    key.pop_back();
    return key;
}

std::size_t cost(Size size, double effectiveScale) {
    auto pixels = [effectiveScale](double points) {
        // Example: 167 by 167 points at scale 2 gives 334 × 334 × 4 = 446224 bytes; a side of 0.2
        // points at scale 2 (0.4) still counts as one pixel.
        return static_cast<std::size_t>(std::max(1.0, std::ceil(points * effectiveScale)));
    };
    return pixels(size.width) * pixels(size.height) * 4;
}

}  // namespace tilio::TileImageKey
