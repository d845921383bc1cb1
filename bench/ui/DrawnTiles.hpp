// What the benchmarks of the panel check in the frame they composed: the
// tiles it shows, counted from its pixels, not from the layout.
#pragma once

#include <QImage>
#include <QTransform>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/TilePainter.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/Core/AppTileHitShape.hpp"
#include "Views/TilioForegroundLayer.hpp"

namespace tilio::bench {

struct DrawnTiles {
    int laidOut = 0;  // the tiles on the page the layer shows
    int drawn = 0;    // of them, those whose icon the frame shows

    // Why the frame does not show the page, empty when it does; `what` names the frame.
    std::string fault(const std::string& what) const {
        if (laidOut == 0) return what + " has no tile laid out";
        if (drawn < laidOut)
            return what + " drew " + std::to_string(drawn) + " of the " + std::to_string(laidOut) + " tiles laid out";
        return {};
    }
};

// Counts the tiles of a foreground layer's page that a composed frame shows:
// a tile is drawn when at least a quarter of the pixels of its icon square
// differ clearly from the backdrop, the same frame with nothing of the layer
// drawn over it, which the caller draws into backdrop().
class DrawnTileCounter {
public:
    // A transparent image the size of `frame`.
    QImage& backdrop(const QImage& frame) {
        if (backdrop_.size() != frame.size())
            backdrop_ = QImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
        backdrop_.setDevicePixelRatio(frame.devicePixelRatio());
        backdrop_.fill(Qt::transparent);
        return backdrop_;
    }

    // `layerToFrame` maps the layer's points into the frame's.
    DrawnTiles count(const QImage& frame, const TilioForegroundLayer& layer, const QTransform& layerToFrame) const {
        DrawnTiles tiles;
        const int page = layer.currentPage();
        const AppKitPagedGridNSView* grid = layer.grid();
        if (!grid || page < 0 || page >= layer.pageCount()) return tiles;
        tiles.laidOut = static_cast<int>(layer.pages()[page].size());
        const QImage shown = frame.format() == backdrop_.format() ? frame : frame.convertToFormat(backdrop_.format());
        const AppTileMetrics metrics = grid->tileMetrics();
        const AppTileHitShape shape{metrics.iconSize, metrics.labelSpacing,
                                    TilePainter::lineHeight(metrics.labelFontSize)};
        const QTransform toPixels =
            layerToFrame * QTransform::fromScale(frame.devicePixelRatio(), frame.devicePixelRatio());
        const QRect pixels = shown.rect() & backdrop_.rect();
        for (int slot = 0; slot < tiles.laidOut; ++slot) {
            const Rect tile = qt::fromQt(layer.tileRect(slot));
            const QRect icon = toPixels.mapRect(qt::toQt(shape.iconRect(tile))).toAlignedRect() & pixels;
            if (icon.isEmpty()) continue;
            int differing = 0;
            for (int y = icon.top(); y <= icon.bottom(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(backdrop_.constScanLine(y));
                for (int x = icon.left(); x <= icon.right(); ++x)
                    if (std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                  std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))}) > 24)
                        ++differing;
            }
            if (differing * 4 >= icon.width() * icon.height()) ++tiles.drawn;
        }
        return tiles;
    }

private:
    // Kept from one frame to the next: a buffer this large made and freed
    // between two timed runs made the second take up to twice as long.
    QImage backdrop_;
};

}  // namespace tilio::bench
