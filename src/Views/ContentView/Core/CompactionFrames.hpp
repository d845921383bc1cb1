#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "Platform/Geometry.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// Where the grid's tiles stood before a layout change, so that they can
// slide from there into their new places.
//
// Frames are kept relative to the page shown: a tile's page-local frame
// moved by (its page − the page shown) × page width. A change that removes
// an emptied page renumbers the pages after it and the page shown together,
// so a tile that stays on the page in view keeps its former spot instead of
// sliding in from a page away.
namespace CompactionFrames {

struct TilePlace {
    Uuid itemID;
    int pageIndex = 0;
    Rect frame;  // page-local
};

using SourceFrames = std::unordered_map<Uuid, Rect>;

// Every tile's frame except those of `excludedItemID`.
SourceFrames capture(const std::vector<TilePlace>& tiles, std::optional<Uuid> excludedItemID, int shownPage,
                     double pageWidth);

// Tiles that have a former frame and now stand elsewhere, with the page-local
// frame on their current page to start from.
struct Start {
    std::size_t tileIndex;
    Rect startFrame;
};
std::vector<Start> plan(const std::vector<TilePlace>& tiles, const SourceFrames& former, int shownPage,
                        double pageWidth);

}  // namespace CompactionFrames

}  // namespace tilio
