#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "Models/LaunchItem.hpp"

namespace tilio {

// The visible items of one page grouped by parent, for renumbering a group
// 0..k-1 in display order (stably by sortIndex), in time linear in the items.
// Each number goes to the first item in the list with that id. Hidden items
// keep theirs.
class SiblingNumbering {
public:
    explicit SiblingNumbering(std::vector<LaunchItem>& items);

    void renumberRoots() { renumber(roots_); }
    // Nothing when no visible item names `parent`.
    void renumberChildren(const Uuid& parent);
    // The parents named by visible items, in ascending id order.
    std::vector<Uuid> parents() const;

private:
    void renumber(std::vector<std::size_t>& group);

    std::vector<LaunchItem>& items_;
    std::unordered_map<Uuid, std::size_t> firstIndex_;
    std::vector<std::size_t> roots_;
    std::unordered_map<Uuid, std::vector<std::size_t>> children_;
};

}  // namespace tilio
