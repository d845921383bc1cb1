#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tilio {

// What an import restored and which applications it could not find here.
struct TilioBackupImportResult {
    std::int64_t restoredItemCount = 0;
    std::int64_t skippedApplicationCount = 0;
    std::vector<std::string> skippedApplicationNames;
    // Where the arrangement the import replaced was kept; empty when there was none.
    std::string previousLayoutPath;
    // The backup asked for its image as the background but held none.
    bool backgroundImageMissing = false;

    // "Backup imported. 12 items restored, 7 missing apps skipped: A, B, C, D, E, and 2 more.",
    // then a sentence for each of the two notes above.
    std::string summary() const;
};

}  // namespace tilio
