#pragma once

#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Images/Image.hpp"
#include "Platform/Memory/MemoryCache.hpp"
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

    struct Tile {
        const LaunchItem* item;
        Size size;
    };
    // The pictures image() gives for these tiles (no preview items, neither
    // pressed nor dragged), the ones not in the cache drawn several at once on
    // worker threads; the caller's thread draws too and returns when all are
    // in the cache.
    static void prepare(const std::vector<Tile>& tiles, double scale, const AppTileMetrics& metrics);

    static Cache& cache();
};

}  // namespace tilio
