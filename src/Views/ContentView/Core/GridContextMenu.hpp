#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"

namespace tilio {

enum class GridContextAction { open, reveal, rename, hide, uninstall, ungroupFolder };

// One line of a tile's context menu: an action with its English title, or a separator.
struct GridContextMenuEntry {
    std::optional<GridContextAction> action;
    std::string title;
    bool operator==(const GridContextMenuEntry&) const = default;
};

// The menu of a tile by its kind: a folder opens, renames and ungroups; any
// other item opens, shows its file, renames, hides and (unless it is a
// protected system application) uninstalls after a separator.
struct GridContextMenu {
    static std::vector<GridContextMenuEntry> entries(const LaunchItem& item);
};

}  // namespace tilio
