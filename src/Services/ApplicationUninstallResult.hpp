#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Services/ApplicationUninstallTarget.hpp"

namespace tilio {

// What an uninstall or a retry did. A data item that no longer existed when
// its turn came is in neither list.
struct ApplicationUninstallResult {
    // A data item that could not be deleted, with the reason shown to the user.
    struct RemovalFailure {
        ApplicationUninstallTarget target;
        std::string errorDescription;

        const std::filesystem::path& url() const { return target.url; }
        bool operator==(const RemovalFailure&) const = default;
    };

    std::string bundleIdentifier;
    std::filesystem::path appURL;
    std::int64_t appByteCount = 0;
    std::optional<std::filesystem::path> trashedAppURL;
    // In deletion order: items deleted directly, then those the helper deleted.
    std::vector<ApplicationUninstallTarget> removedDataTargets;
    // Items whose deletion failed at every attempt so far, in plan order.
    std::vector<RemovalFailure> failedDataRemovals;

    bool operator==(const ApplicationUninstallResult&) const = default;
};

}  // namespace tilio
