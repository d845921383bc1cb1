#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItemKind.hpp"
#include "Platform/Date.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

// One entry of the launcher: an application, or a folder grouping applications.
// Field order is the order of equality, hashing and encoding.
struct LaunchItem {
    Uuid id;
    LaunchItemKind kind = LaunchItemKind::application;
    std::string displayName;
    std::string subtitle;
    std::string url;  // absolute URL text
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundleName;
    std::optional<std::vector<std::string>> localizedDisplayNames;
    std::optional<std::string> applicationCategory;
    std::optional<std::string> version;
    std::optional<std::string> customDisplayName;
    std::string sourcePath;
    bool isHidden = false;
    std::int64_t sortIndex = 0;
    Date addedAt;
    std::optional<Date> lastOpenedAt;
    std::int64_t openCount = 0;
    std::optional<Uuid> parentID;

    bool operator==(const LaunchItem&) const = default;
};

}  // namespace tilio
