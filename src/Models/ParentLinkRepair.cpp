#include "Models/ParentLinkRepair.hpp"

#include <unordered_map>

namespace tilio {

std::size_t ParentLinkRepair::repair(std::vector<LaunchItem>& items) {
    // Parents are found by id; with repeated ids the first item holds it.
    std::unordered_map<Uuid, std::size_t> indexOf;
    indexOf.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) indexOf.try_emplace(items[i].id, i);

    enum class Mark : unsigned char { unseen, onPath, settled };
    std::vector<Mark> marks(items.size(), Mark::unseen);
    std::vector<std::size_t> path;
    std::size_t repaired = 0;
    auto makeRoot = [&](std::size_t index) {
        items[index].parentID.reset();
        ++repaired;
    };

    for (std::size_t start = 0; start < items.size(); ++start) {
        path.clear();
        std::size_t current = start;
        // Follow the chain of parents until it reaches a root, a settled item,
        // a missing parent, or an item already on this walk (a cycle).
        while (marks[current] == Mark::unseen) {
            marks[current] = Mark::onPath;
            path.push_back(current);
            const auto& parent = items[current].parentID;
            if (!parent) break;
            auto found = indexOf.find(*parent);
            if (found == indexOf.end()) {
                makeRoot(current);
                break;
            }
            current = found->second;
            if (marks[current] == Mark::onPath) {
                // Every item of the cycle becomes a root.
                for (auto it = path.rbegin(); it != path.rend(); ++it) {
                    makeRoot(*it);
                    if (*it == current) break;
                }
                break;
            }
        }
        for (auto index : path) marks[index] = Mark::settled;
    }
    return repaired;
}

std::size_t ParentLinkRepair::repair(std::vector<LaunchPage>& pages) {
    std::size_t repaired = 0;
    for (auto& page : pages) repaired += repair(page.items);
    return repaired;
}

}  // namespace tilio
