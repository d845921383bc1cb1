#include "Models/TilioBackupImportResult.hpp"

namespace tilio {

std::string TilioBackupImportResult::summary() const {
    std::string text = "Backup imported. " + std::to_string(restoredItemCount) + " items restored";
    if (skippedApplicationCount == 0) return text + ".";
    text += ", " + std::to_string(skippedApplicationCount) + " missing apps skipped: ";
    for (std::size_t i = 0; i < skippedApplicationNames.size() && i < 5; ++i) {
        if (i > 0) text += ", ";
        text += skippedApplicationNames[i];
    }
    if (skippedApplicationCount >= 6) text += ", and " + std::to_string(skippedApplicationCount - 5) + " more";
    return text + ".";
}

}  // namespace tilio
