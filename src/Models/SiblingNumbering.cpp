/*
 * Renumbers sortIndex in place, one sibling group per call: the constructor indexes the list once,
 * and each group is sorted and numbered 0..k-1 only when it is renumbered. Only indexes into the
 * vector are stored, so the vector must outlive this object and keep its size.
 */
#include "Models/SiblingNumbering.hpp"

#include <algorithm>

namespace tilio {

SiblingNumbering::SiblingNumbering(std::vector<LaunchItem>& items) : items_(items) {
    firstIndex_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // try_emplace keeps the first index of a repeated id, and it runs before the hidden check,
        // so hidden items are indexed too.
        firstIndex_.try_emplace(items[i].id, i);
        if (items[i].isHidden) continue;
        if (items[i].parentID)
            children_[*items[i].parentID].push_back(i);
        else
            roots_.push_back(i);
    }
}

void SiblingNumbering::renumberChildren(const Uuid& parent) {
    if (auto group = children_.find(parent); group != children_.end()) renumber(group->second);
}

std::vector<Uuid> SiblingNumbering::parents() const {
    std::vector<Uuid> ids;
    ids.reserve(children_.size());
    for (const auto& entry : children_) ids.push_back(entry.first);
    // Sorted because the iteration order of an unordered_map is unspecified.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void SiblingNumbering::renumber(std::vector<std::size_t>& group) {
    // Sorted now, not at construction: an earlier group may have renumbered
    // an item of this one that shares an id.
    std::stable_sort(group.begin(), group.end(),
                     [&](std::size_t a, std::size_t b) { return items_[a].sortIndex < items_[b].sortIndex; });
    std::vector<std::size_t> targets;
    targets.reserve(group.size());
    for (auto index : group) targets.push_back(firstIndex_.at(items_[index].id));
    for (std::size_t k = 0; k < targets.size(); ++k) items_[targets[k]].sortIndex = static_cast<std::int64_t>(k);
}

}  // namespace tilio
