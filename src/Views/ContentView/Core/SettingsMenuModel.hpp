#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Models/TilioLaunchSort.hpp"
#include "Platform/Menu.hpp"

namespace tilio {

// The gear button's menu: "Open Settings", a disabled "Sort By" label over
// the five orders (the current one checked, each carrying its raw value as
// represented object), and "Quit". Built anew for every click; titles in the
// panel's interface language; no key equivalents.
struct SettingsMenuModel {
    TilioLaunchSort selectedSort = TilioLaunchSort::defaultOrder;
    std::function<void()> onOpenSettings;
    std::function<void(TilioLaunchSort)> onSelectSort;
    std::function<void()> onQuit;

    Menu makeMenu(std::string_view languageRawValue) const;

    // The English title of an order's item.
    static const char* title(TilioLaunchSort sort);
    // The order a chosen item names; none when its represented object is not an order's raw value.
    static std::optional<TilioLaunchSort> sortOf(const MenuItem& item);
};

}  // namespace tilio
