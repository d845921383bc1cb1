#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/Date.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Stores/PageLayout.hpp"

namespace tilio {

// Folds a scan into a layout. The user's arrangement wins: a known
// application keeps its page, folder, place, custom name, hidden flag and
// usage, and takes over only what the scan describes anew; new applications
// follow the existing ones; an empty layout gets the first-run layout.
//
// An application record the scan did not list leaves the layout when nothing
// is left at its path (or the scan found another application there), unless
// its root could not be read at all; a record whose bundle still exists keeps
// its place. A scan that found nothing removes nothing.
class LayoutMerge {
public:
    // False only when nothing stands at the path; a path that cannot be examined exists.
    using PathExists = std::function<bool(const std::string& path)>;

    static std::vector<LaunchPage> merge(const std::vector<LaunchPage>& existing, const ApplicationScanResult& scan,
                                         Date now, const PathExists& pathExists = defaultPathExists);

    static void removeMissingApplications(std::vector<LaunchPage>& pages, const ApplicationScanResult& scan,
                                          const std::unordered_set<std::string>& scannedKeys,
                                          const PathExists& pathExists);
    // First item (pages, then items, in array order) with the identity key.
    static std::optional<PageLayout::Location> itemLocation(const std::string& key,
                                                            const std::vector<LaunchPage>& pages);
    // Adds a new application after the root items of the first page (in page
    // order) with room, or on a new last page; it is dated `now`.
    static PageLayout::Location append(LaunchItem item, std::vector<LaunchPage>& pages, Date now);

    static bool defaultPathExists(const std::string& path);
};

}  // namespace tilio
