/*
 * Records tile frames relative to the shown page, then compares them with the new layout to list
 * which tiles must slide and where each one starts.
 */
#include "Views/ContentView/Core/CompactionFrames.hpp"

namespace tilio::CompactionFrames {

SourceFrames capture(const std::vector<TilePlace>& tiles, std::optional<Uuid> excludedItemID, int shownPage,
                     double pageWidth) {
    SourceFrames frames;
    // A nullopt exclusion compares unequal to every id, so then every tile is kept.
    for (const auto& tile : tiles)
        if (tile.itemID != excludedItemID)
            frames.emplace(tile.itemID, tile.frame.offsetBy((tile.pageIndex - shownPage) * pageWidth, 0));
    return frames;
}

std::vector<Start> plan(const std::vector<TilePlace>& tiles, const SourceFrames& former, int shownPage,
                        double pageWidth) {
    std::vector<Start> starts;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        auto it = former.find(tiles[i].itemID);
        if (it == former.end()) continue;
        const double shift = (tiles[i].pageIndex - shownPage) * pageWidth;
        if (tiles[i].frame.offsetBy(shift, 0) == it->second) continue;
        // The stored frame is moved back by the tile's current shift, which makes it local to its
        // present page again.
        starts.push_back({i, it->second.offsetBy(-shift, 0)});
    }
    return starts;
}

}  // namespace tilio::CompactionFrames
