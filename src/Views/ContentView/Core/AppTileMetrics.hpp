#pragma once

namespace tilio {

// The size of every tile of a page: frame, icon square, the gap under the
// icon and the label's font size (pixels, so that one line is 16 points high
// with the panel's font).
struct AppTileMetrics {
    double tileWidth = 0;
    double tileHeight = 0;
    double iconSize = 0;
    double labelSpacing = 5;
    double labelFontSize = 13;

    bool operator==(const AppTileMetrics&) const = default;
};

}  // namespace tilio
