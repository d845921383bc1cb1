#pragma once

#include <cstdint>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// One page of the grid: root items, folders and folder members together.
struct LaunchPage {
    Uuid id;
    std::int64_t sortIndex = 0;
    std::vector<LaunchItem> items;

    // Visible items without a parent, stably sorted by sortIndex.
    std::vector<LaunchItem> rootItems() const;

    bool operator==(const LaunchPage&) const = default;
};

}  // namespace tilio
