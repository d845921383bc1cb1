#pragma once

#include <cstdint>
#include <vector>

namespace tilio {

// The pages a layout operation removed: for each, in the order of removal,
// its 0-based position in page order as that order stood just before its own
// removal. Removing the first two of five pages gives 0, 0. A view keeps its
// current page by applying the entries one after another: an entry below the
// current index lowers it by one, an equal entry means the shown page went away.
struct PageMutationResult {
    std::vector<std::int64_t> removedPagePositions;

    static PageMutationResult none() { return {}; }
    bool isNone() const { return removedPagePositions.empty(); }

    PageMutationResult& append(const PageMutationResult& other) {
        removedPagePositions.insert(removedPagePositions.end(), other.removedPagePositions.begin(),
                                    other.removedPagePositions.end());
        return *this;
    }

    bool operator==(const PageMutationResult&) const = default;
};

}  // namespace tilio
