#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Result.hpp"
#include "PrivilegedHelper/ConsoleUser.hpp"
#include "PrivilegedHelper/HelperError.hpp"

namespace tilio {

// The helper's rules for what it may move or delete, and the acts themselves.
//
// A path is judged on its standard form: absolute, "." and ".." resolved in the
// text, every link among its parent folders resolved, the last component never
// followed. It is then acted on through a descriptor of its parent folder
// opened without following any link, so a folder swapped for a link after the
// check makes the act fail instead of reaching elsewhere.
class ApplicationMover {
public:
    struct StandardForm {
        std::filesystem::path parent;  // the real folder holding the item
        std::string name;              // the item's own name, never followed
        bool parentFound = true;       // false when the parent folder could not be resolved
        int parentError = 0;           // why not: ENOENT/ENOTDIR mean it does not exist
        std::filesystem::path path() const { return parent / name; }
    };

    // `applicationsRoot` is "/Applications"; tests point it elsewhere.
    explicit ApplicationMover(ConsoleUser user, std::filesystem::path applicationsRoot = "/Applications");

    // Moves the bundle into the user's Trash; returns where it now lies.
    Result<std::filesystem::path, HelperError> moveApplicationToTrash(const std::string& appPath) const;
    // Deletes a file or folder tree of the user's data; a missing item counts as deleted.
    std::optional<HelperError> removeUserDataItem(const std::string& path) const;

    // Empty for text that is not an absolute path (relative, empty, holding a NUL byte, the root).
    static std::optional<StandardForm> standardForm(std::string_view text);
    std::optional<HelperError> validateApplicationSource(const StandardForm& form) const;
    std::optional<HelperError> validateUserData(const StandardForm& form) const;

    // Folders of the home whose contents (never the folders themselves) may be deleted.
    static const std::vector<std::string_view>& allowedDataLocations();

    const ConsoleUser& user() const { return user_; }

private:
    ConsoleUser user_;
    std::string home_;              // standard form of the user's home
    std::string applicationsRoot_;  // standard form of the applications folder
};

}  // namespace tilio
