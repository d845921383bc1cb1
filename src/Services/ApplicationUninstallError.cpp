/*
 * Turns each error kind into the sentence shown to the user, using the last component of appURL as
 * the app name or, for a missing app, the full path. Only the trash-failure case goes through the
 * localized format, with the name and the stored message as its arguments.
 */
#include "Services/ApplicationUninstallError.hpp"

#include "Services/UninstallText.hpp"
#include "Support/TilioL10n.hpp"

namespace tilio {

std::string ApplicationUninstallError::errorDescription() const {
    const std::string name = appURL.filename().string();
    switch (kind) {
        case Kind::missingApplication: return "The app could not be found at " + appURL.string() + ".";
        case Kind::protectedSystemApplication:
            return name + " is installed on the protected macOS system volume and cannot be moved to Trash by Tilio.";
        case Kind::trashTimedOut:
            return "Moving " + name +
                   " to Trash took too long. The app may be protected by macOS or blocked by a permissions prompt.";
        case Kind::trashFailed:
            return TilioL10n::localizedFormat(UninstallText::trashFailedFormat, {name, message});
        case Kind::unsupportedItem: return "Only applications can be uninstalled.";
        case Kind::missingBundleIdentifier:
            return "This app does not have a bundle identifier, so Tilio cannot safely remove its stored data.";
    }
    // Reached only for a kind outside the enumerators; the description is then empty.
    return {};
}

}  // namespace tilio
