#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tilio {

class Scheduler;

// Watches folders for entries added, removed or renamed directly inside them,
// and for the folders themselves going away or coming back. `onChange` runs on
// the scheduler's main queue and carries nothing about the event; changes
// that arrive together give one call.
//
// A folder that does not exist yet is waited for through its nearest existing
// parent, and a watched folder that is deleted or moved away is waited for
// again at its path, so watching never silently stops. Changes further down
// (inside a subfolder or a bundle) are not reported.
//
// Built on inotify, polled on the scheduler's main queue every
// `pollInterval` seconds: no thread of its own, and deterministic under a
// manual scheduler. Destruction stops polling and closes the descriptor; a
// call that is due never arrives after it.
class ApplicationDirectoryMonitor {
public:
    static constexpr double pollInterval = 1.0;

    ApplicationDirectoryMonitor(std::vector<std::filesystem::path> folders, std::function<void()> onChange,
                                Scheduler& scheduler);
    ~ApplicationDirectoryMonitor();
    ApplicationDirectoryMonitor(const ApplicationDirectoryMonitor&) = delete;
    ApplicationDirectoryMonitor& operator=(const ApplicationDirectoryMonitor&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tilio
