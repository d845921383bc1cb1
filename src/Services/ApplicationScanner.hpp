#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Models/LaunchItem.hpp"

namespace tilio {

class Scheduler;
class UserFolders;

// What one scan found, and which roots it could read completely. A root that
// does not exist counts as read in full (it holds nothing); a root whose
// walk hit an unreadable folder does not.
struct ApplicationScanResult {
    std::vector<LaunchItem> items;  // de-duplicated, sorted by name, numbered from 0
    std::vector<std::filesystem::path> rootsReadInFull;
};

// Finds application bundles under the application folders.
class ApplicationScanner {
public:
    // The five standard roots, the last one under the injected home.
    static std::vector<std::filesystem::path> defaultRoots(const UserFolders& folders);

    ApplicationScanner();  // default roots of UserFolders::current()
    explicit ApplicationScanner(std::vector<std::filesystem::path> roots);
    virtual ~ApplicationScanner() = default;

    const std::vector<std::filesystem::path>& scanRoots() const { return roots_; }

    // Scans on the calling thread. Never fails.
    virtual ApplicationScanResult scanNow() const;

    // Scans in a user-initiated background task; `done` runs on the main queue.
    void scan(Scheduler& scheduler, std::function<void(ApplicationScanResult)> done) const;

    // The item for a candidate bundle, or none when the path is not an application bundle by name.
    static std::optional<LaunchItem> makeApplicationItem(const std::filesystem::path& bundle,
                                                         std::int64_t fallbackIndex);

private:
    std::vector<std::filesystem::path> roots_;
};

}  // namespace tilio
