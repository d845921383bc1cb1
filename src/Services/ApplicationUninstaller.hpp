#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Files/FileRemover.hpp"
#include "Platform/Result.hpp"
#include "Services/ApplicationUninstallError.hpp"
#include "Services/ApplicationUninstallPlan.hpp"
#include "Services/ApplicationUninstallResult.hpp"
#include "Services/TilioPrivilegedHelperClient.hpp"

namespace tilio {

class Scheduler;

// Moves a bundle to the Trash; the value is its new place, when known. Once
// the stop token is set the move should stop unless it has already moved.
using ApplicationTrashMover = std::function<Result<std::optional<std::filesystem::path>, std::string>(
    const std::filesystem::path& bundle, std::stop_token stop)>;
// Deletes one data item for good.
using ApplicationDataRemover = std::function<FileRemover::Report(const std::filesystem::path& item)>;

struct ApplicationUninstallerOptions {
    // None: every fallback fails as if the helper were not installed.
    std::shared_ptr<TilioPrivilegedHelperClient> helperClient{};
    // The home whose Library and dot-folders are searched (UserFolders::current() when empty).
    std::filesystem::path home{};
    // Scheduler::main() when none.
    Scheduler* scheduler = nullptr;
    // How long the Trash move may take before the helper is asked.
    double trashTimeLimit = 20.0;
    // How long a timed-out move is waited for once told to stop.
    double trashStopWait = 5.0;
    // The home Trash of `home` when empty.
    ApplicationTrashMover moveToTrash{};
    // FileRemover on the item's real parent folder when empty.
    ApplicationDataRemover removeItem{};
};

// The uninstall engine: plans the removal of an application and its data,
// moves the bundle to the Trash (racing a time limit, then the privileged
// helper), deletes the data items (the helper retrying what failed). It
// keeps no state between calls. Completions run on the scheduler's main queue.
class ApplicationUninstaller {
public:
    using PlanOutcome = Result<ApplicationUninstallPlan, ApplicationUninstallError>;
    using UninstallOutcome = Result<ApplicationUninstallResult, ApplicationUninstallError>;

    ApplicationUninstaller();
    explicit ApplicationUninstaller(ApplicationUninstallerOptions options);

    // Applications under /System or /Library/Apple, by the path's text or by
    // where its symbolic links lead. Accepts a path or a file URL's text.
    static bool isProtectedSystemApplicationURL(const std::filesystem::path& url);

    // A folder named "*.app" holding a "Contents" folder (links followed):
    // nothing else is planned or moved to the Trash.
    static bool isApplicationBundle(const std::filesystem::path& path);

    // The item's bundle identifier without surrounding white space.
    static Result<std::string, ApplicationUninstallError> normalizedBundleIdentifier(const LaunchItem& item);

    // Plans in a utility-priority background task.
    void makePlan(const LaunchItem& item, std::function<void(PlanOutcome)> done) const;
    // The same on the calling thread.
    PlanOutcome makePlanNow(const LaunchItem& item) const;

    // Moves the bundle to the Trash, then deletes the data items. Only the
    // checks and the Trash move fail the call; data failures are listed.
    void uninstall(const ApplicationUninstallPlan& plan, std::function<void(UninstallOutcome)> done) const;
    // Another attempt at a result's failed data items.
    void retryFailedDataRemovals(const ApplicationUninstallResult& result,
                                 std::function<void(ApplicationUninstallResult)> done) const;

    // One per file-system object (links resolved), first in list order kept, sorted in the Finder's order.
    static std::vector<std::filesystem::path> deduplicatedFileSystemURLs(const std::vector<std::filesystem::path>& urls);
    static std::int64_t allocatedByteCount(const std::filesystem::path& url);

    const std::filesystem::path& home() const { return options_.home; }

private:
    struct DataRemoval {
        std::vector<ApplicationUninstallTarget> removed;
        std::vector<ApplicationUninstallResult::RemovalFailure> failed;
    };
    struct TrashRace;

    Scheduler& scheduler() const;
    DataRemoval removeUserData(const std::vector<ApplicationUninstallTarget>& targets) const;
    void removeUserDataWithPrivilegedFallback(std::vector<ApplicationUninstallTarget> targets,
                                              std::function<void(DataRemoval)> done) const;
    void moveApplicationToTrash(const std::filesystem::path& appURL,
                                std::function<void(Result<std::optional<std::filesystem::path>, ApplicationUninstallError>)> done) const;
    void finishTimedOutMove(std::shared_ptr<TrashRace> race) const;
    void moveApplicationToTrashWithPrivilegedHelper(
        const std::filesystem::path& appURL,
        std::function<void(Result<std::optional<std::filesystem::path>, ApplicationUninstallError>)> done) const;
    bool isAppDataContainerURL(const std::filesystem::path& url) const;
    void probeContainers(const std::vector<ApplicationUninstallTarget>& targets) const;

    ApplicationUninstallerOptions options_;
};

}  // namespace tilio
