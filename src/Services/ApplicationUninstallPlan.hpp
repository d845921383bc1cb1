#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Services/ApplicationUninstallTarget.hpp"

namespace tilio {

// What an uninstall will remove: the bundle and the data items that existed
// when the plan was made, in the Finder's path order.
struct ApplicationUninstallPlan {
    std::string bundleIdentifier;  // trimmed, case as stored
    std::filesystem::path appURL;
    std::int64_t appByteCount = 0;
    std::vector<ApplicationUninstallTarget> dataTargets;

    std::int64_t totalRecoverableByteCount() const {
        std::int64_t total = appByteCount;
        for (const auto& target : dataTargets) total += target.byteCount;
        return total;
    }

    bool operator==(const ApplicationUninstallPlan&) const = default;
};

}  // namespace tilio
