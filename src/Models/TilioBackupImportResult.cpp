/*
 * Builds the message shown after a backup import from the counts and notes that the import filled
 * in.
 */
#include "Models/TilioBackupImportResult.hpp"

namespace tilio {

std::string TilioBackupImportResult::summary() const {
    std::string text = "Backup imported. " + std::to_string(restoredItemCount) + " items restored";
    if (skippedApplicationCount > 0) {
        text += ", " + std::to_string(skippedApplicationCount) + " missing apps skipped: ";
        // At most five names are listed; with a count of 7, five names appear, followed by ", and
        // 2 more".
        for (std::size_t i = 0; i < skippedApplicationNames.size() && i < 5; ++i) {
            if (i > 0) text += ", ";
            text += skippedApplicationNames[i];
        }
        if (skippedApplicationCount >= 6) text += ", and " + std::to_string(skippedApplicationCount - 5) + " more";
    }
    text += ".";
    // Each note adds its own sentence after the closing period.
    if (backgroundImageMissing)
        text += " The backup's background is an image it does not contain, so the desktop wallpaper is shown.";
    if (!previousLayoutPath.empty()) text += " The previous arrangement was kept as " + previousLayoutPath + ".";
    return text;
}

}  // namespace tilio
