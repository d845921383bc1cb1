#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Services/ApplicationUninstallPlan.hpp"
#include "Services/ApplicationUninstallTarget.hpp"

namespace tilio {

// One row of an uninstall list: the application itself, or one data item.
struct UninstallDisplayTarget {
    struct App {
        LaunchItem item;
        std::filesystem::path url;
        std::int64_t byteCount = 0;
    };
    std::variant<App, ApplicationUninstallTarget> value;

    bool isApp() const { return std::holds_alternative<App>(value); }
    // The application's shown name, or the data item's last path component.
    std::string title() const;
    // The path shown; unique within a list.
    std::string id() const;
    const std::filesystem::path& url() const;
    std::int64_t byteCount() const;
    bool mayCarryPermissionBadge() const;

    // The application first, then the plan's data items in order.
    static std::vector<UninstallDisplayTarget> forPlan(const LaunchItem& item, const ApplicationUninstallPlan& plan);

    // True for items below a Library folder that only Full Disk Access opens
    // ("Containers", "Group Containers", "Application Scripts", "Mail", "Messages", "Safari").
    static bool requiresFullDiskAccess(const std::filesystem::path& url);
    // The path with a zero-width space after every "/", so it wraps at its separators.
    static std::string breakablePath(const std::string& path);
};

}  // namespace tilio
