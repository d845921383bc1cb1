#pragma once

#include "Platform/Uuid.hpp"

namespace tilio {

// Asks the paged grid to slide the remaining tiles into their new places once
// `removedItemID` has left the pages it is given. The grid acts on each id once.
struct GridCompactionAnimationRequest {
    Uuid id;
    Uuid removedItemID;

    bool operator==(const GridCompactionAnimationRequest&) const = default;
};

}  // namespace tilio
