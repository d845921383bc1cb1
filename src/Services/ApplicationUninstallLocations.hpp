#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Services/ApplicationUninstallMetadata.hpp"

namespace tilio {

// Where an application's data may lie in one home folder: its Library,
// matched by bundle identifier, by name and by vendor and product word, and
// its dot-folders, matched by name. Candidates are built by name or found by
// shallow listings; nothing here checks existence (but where a listing finds
// them), writes, or fails. The home's own structure is never a candidate.
class ApplicationUninstallLocations {
public:
    explicit ApplicationUninstallLocations(std::filesystem::path home);

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path library() const { return home_ / "Library"; }

    // Every candidate, unique, in the Finder's path order.
    std::vector<std::filesystem::path> dataURLs(const ApplicationUninstallMetadata& metadata) const;

    static std::set<std::string> directNameLibraryPathComponents(const std::set<std::string>& appNames);
    static std::vector<std::filesystem::path> directNameLibraryURLs(const std::filesystem::path& library,
                                                                    const std::set<std::string>& appNames);
    std::vector<std::filesystem::path> directNameHomeURLs(const std::set<std::string>& appNames) const;
    // The folders of four independent command-line tools directly in the
    // home, ~/.config, ~/.cache and ~/.local/share.
    bool belongsToIndependentCLIPath(const std::filesystem::path& url) const;
    static std::vector<std::filesystem::path> vendorNestedURLs(const std::filesystem::path& library,
                                                               const std::set<std::string>& vendorNames,
                                                               const std::set<std::string>& appNames);
    // Folders under the container roots whose name is an identifier, or has
    // it as a whole "."-separated part: "<team>.<id>", "group.<id>.shared".
    static std::vector<std::filesystem::path> boundaryMatchedURLs(const std::filesystem::path& library,
                                                                  const std::set<std::string>& bundleIdentifiers);
    // Sorts paths as the Finder does (case-insensitive, numbers by value).
    static void sortInFinderOrder(std::vector<std::filesystem::path>& paths);

private:
    std::filesystem::path home_;
};

}  // namespace tilio
