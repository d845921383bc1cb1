/*
 * Makes tile pictures with AppTile and keeps them in the shared cache, keyed by TileImageKey.
 * image() returns a cached picture or renders one and stores it with its cost. prepare() fills the
 * cache in advance for plain tiles (no previews, not pressed, not dragged), so later image() calls
 * with those inputs hit. Both normalise the scale through TileImageKey::effectiveScale, so keys
 * and pictures agree.
 */
#include "Views/ContentView/AppKitTileImageRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Qt/PainterThreads.hpp"
#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/Core/TileImageKey.hpp"

namespace tilio {

namespace {

Image render(const LaunchItem& item, const std::vector<LaunchItem>& previewItems, Size size, double effectiveScale,
             const AppTileMetrics& metrics, bool isPressed, bool isDragging) {
    AppTile tile;
    tile.item = item;
    tile.previewItems = previewItems;
    tile.isPressed = isPressed;
    tile.isDragging = isDragging;
    tile.metrics = metrics;
    tile.renderScale = effectiveScale;
    tile.renameAction = [](std::string) {};  // renaming allowed, never requested here
    Image picture = tile.render(size, effectiveScale);
    // Fallback for a null picture: a blank image at the requested pixel size, e.g. 80×100 points
    // at scale 2 gives 160×200. The max with 1 keeps zero sizes valid.
    if (!picture.isNull()) return picture;
    // A failed picture stands in empty at the requested size, unless that is more than the whole cache holds.
    const int w = std::max(1, int(std::ceil(size.width * effectiveScale)));
    const int h = std::max(1, int(std::ceil(size.height * effectiveScale)));
    // A picture costing more than the whole cache becomes 1×1.
    if (TileImageKey::cost(size, effectiveScale) > AppKitTileImageRenderer::totalCostLimit) return Image::filled(1, 1, 0);
    return Image::filled(w, h, 0);
}

}  // namespace

AppKitTileImageRenderer::Cache& AppKitTileImageRenderer::cache() {
    // Allocated once and never destroyed, so it stays usable during static destruction at exit.
    static Cache* shared = new Cache(countLimit, totalCostLimit);  // lives as long as the process
    return *shared;
}

Image AppKitTileImageRenderer::image(const LaunchItem& item, const std::vector<LaunchItem>& previewItems, Size size,
                                     double scale, const AppTileMetrics& metrics, bool isPressed, bool isDragging) {
    // The normalised scale is used for the key, the render and the cost alike, so requests that
    // normalise to the same scale share an entry.
    const double s = TileImageKey::effectiveScale(scale);
    const std::string key = TileImageKey::make(item, previewItems, size, s, metrics, isPressed, isDragging);
    if (auto hit = cache().get(key)) return *hit;
    Image picture = render(item, previewItems, size, s, metrics, isPressed, isDragging);
    cache().put(key, picture, TileImageKey::cost(size, s));
    return picture;
}

void AppKitTileImageRenderer::prepare(const std::vector<Tile>& tiles, double scale, const AppTileMetrics& metrics) {
    const double s = TileImageKey::effectiveScale(scale);
    struct Job {
        const Tile* tile;
        std::string key;
        Image picture;
    };
    std::vector<Job> jobs;
    for (const Tile& tile : tiles) {
        std::string key = TileImageKey::make(*tile.item, {}, tile.size, s, metrics, false, false);
        // Only cache misses become jobs. Two tiles with the same key both become jobs, and the
        // later put replaces the earlier one.
        if (!cache().get(key)) jobs.push_back({&tile, std::move(key), {}});
    }
    // Each worker starts at its given index and keeps taking indices until take() returns a
    // negative one. Each job writes only its own slot, and jobs is not resized while this runs.
    PainterThreads::run(int(jobs.size()), [&](int index, const std::function<int()>& take) {
        for (; index >= 0; index = take())
            jobs[index].picture = render(*jobs[index].tile->item, {}, jobs[index].tile->size, s, metrics, false, false);
    });
    // Every put happens on the calling thread after all rendering is done, so workers never touch
    // the cache.
    for (Job& job : jobs) cache().put(job.key, std::move(job.picture), TileImageKey::cost(job.tile->size, s));
}

}  // namespace tilio
