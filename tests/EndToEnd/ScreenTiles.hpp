#pragma once

// The tiles of the grid as drawn on screenshots of the program under Xvfb, and the saved
// applications they stand for.

#include <QImage>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Files/Url.hpp"

namespace tilio::testing {

// The inside of the icon at `slot`: opaque, so the same whatever lies behind the tile
// (the background darkens towards the edges of the screen).
inline QImage tileAt(const ProgramUnderXvfb& program, const QImage& screen, int slot) {
    const QPoint icon = program.tileIconCentre(slot);
    return screen.copy(icon.x() - 32, icon.y() - 32, 64, 64);
}

inline std::int64_t difference(const QImage& a, const QImage& b) {
    std::int64_t sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

// A tile drawn again in another slot is the same picture, up to a little smoothing.
inline std::int64_t samePictureLimit(const QImage& tile) { return std::int64_t(tile.width()) * tile.height() * 3 * 6; }

// For each of the first `count` slots of `after`, the slot of `before` whose tile it shows
// (-1: none of them, as for a new folder).
inline std::vector<int> shownOrder(const ProgramUnderXvfb& program, const QImage& before, const QImage& after,
                                   int count) {
    std::vector<QImage> tiles;
    for (int slot = 0; slot < count + 2; ++slot) tiles.push_back(tileAt(program, before, slot));
    std::vector<int> order;
    for (int slot = 0; slot < count; ++slot) {
        const QImage now = tileAt(program, after, slot);
        int best = -1;
        std::int64_t bestDifference = LLONG_MAX;
        for (int k = 0; k < static_cast<int>(tiles.size()); ++k)
            if (const auto d = difference(now, tiles[k]); d < bestDifference) best = k, bestDifference = d;
        order.push_back(bestDifference < samePictureLimit(now) ? best : -1);
    }
    return order;
}

// The bundle folder ("Quill.app") of the saved application of that name.
inline std::string bundleNamed(const ProgramUnderXvfb& program, const std::string& name) {
    auto data = TilioData::decode(program.pagesJson());
    if (!data) return {};
    for (const auto& page : data->pages)
        for (const auto& item : page.items)
            if (item.displayName == name)
                if (auto path = Url::filePath(item.url)) return path->filename().string();
    return {};
}

}  // namespace tilio::testing
