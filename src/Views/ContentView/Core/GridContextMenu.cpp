/*
 * Builds a tile's context menu from its kind, with fixed English titles. A separator is an entry
 * with no action and an empty title.
 */
#include "Views/ContentView/Core/GridContextMenu.hpp"

#include "Services/ApplicationUninstaller.hpp"

namespace tilio {

std::vector<GridContextMenuEntry> GridContextMenu::entries(const LaunchItem& item) {
    using A = GridContextAction;
    std::vector<GridContextMenuEntry> menu{{A::open, "Open"}};
    if (item.kind == LaunchItemKind::folder) {
        menu.push_back({A::rename, "Rename"});
        menu.push_back({std::nullopt, {}});
        menu.push_back({A::ungroupFolder, "Ungroup Folder"});
        return menu;
    }
    menu.push_back({A::reveal, "Show in Finder"});
    menu.push_back({A::rename, "Rename"});
    menu.push_back({A::hide, "Hide App"});
    // Only applications that are not protected get the uninstall entry, with a separator before
    // it.
    if (!ApplicationUninstaller::isProtectedSystemApplicationURL(item.url)) {
        menu.push_back({std::nullopt, {}});
        menu.push_back({A::uninstall, "Uninstall App..."});
    }
    return menu;
}

}  // namespace tilio
