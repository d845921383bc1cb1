#pragma once

namespace tilio {

// What one Escape press does in the launch panel: it backs out one level, the
// first that applies of an open uninstall popover, an open folder, the panel
// itself when no search is under way, and the search.
enum class EscapeAction { closeUninstallSession, closeFolder, dismissPanel, clearSearch };

constexpr EscapeAction escapeAction(bool hasUninstallSession, bool isFolderOpen, bool isSearching) {
    if (hasUninstallSession) return EscapeAction::closeUninstallSession;
    if (isFolderOpen) return EscapeAction::closeFolder;
    if (!isSearching) return EscapeAction::dismissPanel;
    return EscapeAction::clearSearch;
}

}  // namespace tilio
