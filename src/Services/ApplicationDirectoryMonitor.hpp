#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tilio {

class Scheduler;

// Watches folders for entries added, removed or renamed directly inside them,
// and for the folders themselves going away or coming back. `onChange` runs on
// the scheduler's main queue and carries nothing about the event.
class ApplicationDirectoryMonitor {
public:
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
