#pragma once

#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Image.hpp"
#include "Platform/MemoryCache.hpp"
#include "Views/ContentView/Core/AppTileMetrics.hpp"

namespace tilio {

// Pictures of application tiles for the grid, made once per distinct look and
// kept in one process-wide cache (384 pictures, 192 MiB of bitmaps, least
// recently used first out). The panel empties it when it parks or releases.
class AppKitTileImageRenderer {
public:
    static constexpr std::size_t countLimit = 384;
    static constexpr std::size_t totalCostLimit = 192u * 1024 * 1024;
    using Cache = MemoryCache<std::string, Image>;

    AppKitTileImageRenderer() = delete;

    // Never null: at least twice the point size in pixels (see TileImageKey).
    static Image image(const LaunchItem& item, const std::vector<LaunchItem>& previewItems, Size size, double scale,
                       const AppTileMetrics& metrics, bool isPressed, bool isDragging);

    static Cache& cache();
};

}  // namespace tilio
