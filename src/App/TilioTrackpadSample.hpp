#pragma once

#include <cstdint>

namespace tilio {

// One finger on a trackpad in one frame, in normalised surface coordinates.
struct TilioTrackpadSample {
    std::int32_t id = 0;
    double x = 0;
    double y = 0;

    bool operator==(const TilioTrackpadSample&) const = default;
};

}  // namespace tilio
