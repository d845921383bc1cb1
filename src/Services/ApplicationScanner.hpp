#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
    // Roots that exist but could not be opened at all.
    std::vector<std::filesystem::path> rootsNotRead = {};
};

// Finds application bundles under the application folders. Each root is
// walked to any depth without following symbolic links or entering hidden
// entries; an entry named "*.app" becomes an item and is never entered, so
// bundles nested in bundles stay unseen. Items found twice (same bundle
// identifier, else same path) keep the copy of the earliest root. The shown
// name follows "Tilio.appLanguage" in UserDefaults::standard() at scan time.
class ApplicationScanner {
public:
    // The five standard roots, the last one under the injected home.
    static std::vector<std::filesystem::path> defaultRoots(const UserFolders& folders);

    // The roots named by TILIO_APPLICATION_ROOTS (folders separated by ":")
    // when it names any, else the default roots of `folders`.
    static std::vector<std::filesystem::path> configuredRoots(const UserFolders& folders);

    // Scans configuredRoots(UserFolders::current()).
    ApplicationScanner();
    explicit ApplicationScanner(std::vector<std::filesystem::path> roots);
    virtual ~ApplicationScanner() = default;

    const std::vector<std::filesystem::path>& scanRoots() const { return roots_; }

    // Scans on the calling thread. Never fails.
    virtual ApplicationScanResult scanNow() const;

    // Runs scanner->scanNow() in a user-initiated background task, which keeps
    // the scanner alive until it ends; `done` runs on the main queue.
    static void scan(std::shared_ptr<const ApplicationScanner> scanner, Scheduler& scheduler,
                     std::function<void(ApplicationScanResult)> done);

    // The item for a candidate bundle, or none when the path is not an application bundle by name.
    static std::optional<LaunchItem> makeApplicationItem(const std::filesystem::path& bundle,
                                                         std::int64_t fallbackIndex);

    // The name shown for an entry when the bundle gives none: its file name
    // without a trailing ".app", trimmed, bytes that are not UTF-8 read as
    // U+FFFD; none when that leaves nothing.
    static std::optional<std::string> fileSystemName(const std::filesystem::path& path);

private:
    std::vector<std::filesystem::path> roots_;
};

}  // namespace tilio
