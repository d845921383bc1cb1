/*
 * Maps each hot-corner case to its stored raw value and back; the reverse lookup checks every case
 * in allTilioHotCorners through rawValue(), so one switch serves both directions.
 */
#include "Models/TilioHotCorner.hpp"

namespace tilio {

std::string rawValue(TilioHotCorner corner) {
    switch (corner) {
        case TilioHotCorner::none: return "none";
        case TilioHotCorner::topLeft: return "topLeft";
        case TilioHotCorner::topRight: return "topRight";
        case TilioHotCorner::bottomLeft: return "bottomLeft";
        case TilioHotCorner::bottomRight: return "bottomRight";
    }
    // Reached only for a value outside the enum's cases.
    return "none";
}

std::optional<TilioHotCorner> tilioHotCornerFromRawValue(std::string_view raw) {
    for (TilioHotCorner corner : allTilioHotCorners)
        if (rawValue(corner) == raw) return corner;
    return std::nullopt;
}

}  // namespace tilio
