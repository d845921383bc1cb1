/*
 * Builds the gear menu as a plain Menu value in this order: Open Settings, a separator, the
 * disabled "Sort By" label, one item per order, a separator, then Quit. Each title is an English
 * string passed through TilioL10n for the given language. Each action lambda captures a copy of
 * its callback when the menu is built, so changing the model's callbacks later does not affect a
 * menu already made. A chosen sort item is mapped back to its order through the raw string it
 * carries, using sortOf.
 */
#include "Views/ContentView/Core/SettingsMenuModel.hpp"

#include "Support/TilioL10n.hpp"

namespace tilio {

const char* SettingsMenuModel::title(TilioLaunchSort sort) {
    switch (sort) {
        case TilioLaunchSort::defaultOrder: return "Default";
        case TilioLaunchSort::alphabetical: return "Name";
        case TilioLaunchSort::recent: return "Recently Used";
        case TilioLaunchSort::mostUsed: return "Most Used";
        case TilioLaunchSort::recentlyAdded: return "Recently Added";
    }
    // Reached only for a value outside the listed enumerators; it gets the default order's title.
    return "Default";
}

std::optional<TilioLaunchSort> SettingsMenuModel::sortOf(const MenuItem& item) {
    // The pointer form of any_cast gives null when the represented object is empty or holds
    // anything but a std::string, as it does for the separators and the other items.
    const auto* raw = std::any_cast<std::string>(&item.representedObject);
    if (!raw) return std::nullopt;
    return launchSortFromRaw(*raw);
}

Menu SettingsMenuModel::makeMenu(std::string_view language) const {
    auto text = [&](const char* english) { return TilioL10n::localizedString(english, language); };
    Menu menu;
    MenuItem open;
    open.title = text("Open Settings");
    open.action = [callback = onOpenSettings](const MenuItem&) {
        if (callback) callback();
    };
    menu.items.push_back(std::move(open));
    menu.items.push_back(MenuItem::separator());

    MenuItem label;
    label.title = text("Sort By");
    label.enabled = false;
    menu.items.push_back(std::move(label));
    for (const auto sort : allLaunchSorts) {
        MenuItem item;
        item.title = text(title(sort));
        item.representedObject = std::string(rawValue(sort));
        // Only the item equal to selectedSort at build time is checked.
        item.checked = sort == selectedSort;
        // The order is read back from the chosen item rather than captured. When sortOf gives
        // none, or no callback is set, choosing the item does nothing.
        item.action = [callback = onSelectSort](const MenuItem& chosen) {
            if (const auto chosenSort = sortOf(chosen); chosenSort && callback) callback(*chosenSort);
        };
        menu.items.push_back(std::move(item));
    }
    menu.items.push_back(MenuItem::separator());

    MenuItem quit;
    quit.title = text("Quit");
    quit.action = [callback = onQuit](const MenuItem&) {
        if (callback) callback();
    };
    menu.items.push_back(std::move(quit));
    return menu;
}

}  // namespace tilio
