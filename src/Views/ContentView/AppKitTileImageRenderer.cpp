#include "Views/ContentView/AppKitTileImageRenderer.hpp"

#include "Views/ContentView/AppTile.hpp"
#include "Views/ContentView/Core/TileImageKey.hpp"

namespace tilio {

AppKitTileImageRenderer::Cache& AppKitTileImageRenderer::cache() {
    static Cache* shared = new Cache(countLimit, totalCostLimit);  // lives as long as the process
    return *shared;
}

Image AppKitTileImageRenderer::image(const LaunchItem& item, const std::vector<LaunchItem>& previewItems, Size size,
                                     double scale, const AppTileMetrics& metrics, bool isPressed, bool isDragging) {
    const double s = TileImageKey::effectiveScale(scale);
    const std::string key = TileImageKey::make(item, previewItems, size, s, metrics, isPressed, isDragging);
    if (auto hit = cache().get(key)) return *hit;
    AppTile tile;
    tile.item = item;
    tile.previewItems = previewItems;
    tile.isPressed = isPressed;
    tile.isDragging = isDragging;
    tile.metrics = metrics;
    tile.renderScale = s;
    tile.renameAction = [](std::string) {};  // renaming allowed, never requested here
    Image picture = tile.render(size, s);
    if (picture.isNull()) picture = Image::filled(1, 1, 0);
    cache().put(key, picture, TileImageKey::cost(size, s));
    return picture;
}

}  // namespace tilio
