#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tilio {

// The uninstall engine's texts that go through the interface's string lookup
// (English source text as key), in the chosen interface language; tests may
// install a lookup of their own.
class UninstallText {
public:
    static constexpr std::string_view trashFailedFormat = "Could not move %@ to Trash. %@";
    static constexpr std::string_view helperMissing =
        "Install Tilio Helper in Settings > Uninstaller to remove apps that require administrator permission.";
    static constexpr std::string_view couldNotRemoveItem = "Could not remove this data item.";

    static std::string localized(std::string_view key);
    static void setLookup(std::function<std::string(const std::string& key)> lookup);

    // Fills the "%@" placeholders of `format` in order.
    static std::string format(std::string_view format, const std::vector<std::string>& arguments);
};

}  // namespace tilio
