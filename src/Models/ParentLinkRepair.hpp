#pragma once

#include <cstddef>
#include <vector>

#include "Models/LaunchPage.hpp"

namespace tilio {

// A layout read from outside may hold parent links that lead nowhere: to an
// item missing from the page (or lying on another page), to the item itself,
// or round a cycle. Such an item would never be shown and never be added
// again by a rescan; it becomes a root item of its page instead, keeping its
// place in the page's items. Linear in the number of items.
class ParentLinkRepair {
public:
    // Returns how many items lost their parent.
    static std::size_t repair(std::vector<LaunchItem>& items);
    static std::size_t repair(std::vector<LaunchPage>& pages);
};

}  // namespace tilio
