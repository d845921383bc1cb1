#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tilio {

// One data item an uninstall deletes, with the space it takes on disk
// (allocated blocks, the whole tree for a folder; 0 when unreadable).
struct ApplicationUninstallTarget {
    std::filesystem::path url;
    std::int64_t byteCount = 0;

    bool operator==(const ApplicationUninstallTarget&) const = default;
};

}  // namespace tilio

template <>
struct std::hash<tilio::ApplicationUninstallTarget> {
    std::size_t operator()(const tilio::ApplicationUninstallTarget& target) const noexcept {
        std::size_t seed = std::filesystem::hash_value(target.url);
        return seed ^ (std::hash<std::int64_t>{}(target.byteCount) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};
