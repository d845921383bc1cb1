#pragma once

#include <string>

#include "Platform/Geometry.hpp"

namespace tilio {

// One display as the program sees it, in global screen coordinates (points,
// origin top left): its whole frame and the part not covered by panels and docks.
struct Screen {
    Rect frame;
    Rect visibleFrame;
    double backingScale = 1;
    std::string name;
    bool operator==(const Screen&) const = default;
};

}  // namespace tilio
