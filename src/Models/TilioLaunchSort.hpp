#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Support/SettingsKeys.hpp"

namespace tilio {

// The grid order the user chose, stored by raw value under "Tilio.launchSort".
enum class TilioLaunchSort { defaultOrder, alphabetical, recent, mostUsed, recentlyAdded };

inline constexpr std::array<TilioLaunchSort, 5> allLaunchSorts{
    TilioLaunchSort::defaultOrder, TilioLaunchSort::alphabetical, TilioLaunchSort::recent, TilioLaunchSort::mostUsed,
    TilioLaunchSort::recentlyAdded};

inline constexpr const char* launchSortDefaultsKey = SettingsKeys::launchSort;

constexpr std::string_view rawValue(TilioLaunchSort sort) {
    switch (sort) {
        case TilioLaunchSort::defaultOrder: return "default";
        case TilioLaunchSort::alphabetical: return "alphabetical";
        case TilioLaunchSort::recent: return "recent";
        case TilioLaunchSort::mostUsed: return "mostUsed";
        case TilioLaunchSort::recentlyAdded: return "recentlyAdded";
    }
    return "default";
}

// Exact, case-sensitive match of a raw value; callers treat none as the default order.
inline std::optional<TilioLaunchSort> launchSortFromRaw(std::string_view text) {
    for (auto sort : allLaunchSorts)
        if (rawValue(sort) == text) return sort;
    return std::nullopt;
}

}  // namespace tilio
