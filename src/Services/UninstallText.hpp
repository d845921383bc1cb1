#pragma once

#include <string_view>

namespace tilio {

// The uninstall engine's texts that are shown in the interface language: their
// English source texts, which are also their keys for `TilioL10n`.
struct UninstallText {
    static constexpr std::string_view trashFailedFormat = "Could not move %@ to Trash. %@";
    static constexpr std::string_view helperMissing =
        "Install Tilio Helper in Settings > Uninstaller to remove apps that require administrator permission.";
    static constexpr std::string_view couldNotRemoveItem = "Could not remove this data item.";
};

}  // namespace tilio
