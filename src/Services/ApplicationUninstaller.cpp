/*
 * Plans and carries out the removal of an application bundle and its data items. makePlanNow
 * checks the item, refuses protected paths and anything that is not a bundle, then gathers the
 * data locations that exist, removes duplicates and measures each one. uninstall repeats the
 * checks on a background task, moves the bundle to the Trash, and deletes the data items only
 * after that move succeeds. The Trash move races a time limit, and on an error or a timeout the
 * privileged helper is asked instead; data items that fail to delete directly are retried through
 * the helper and the results are merged. A shared TrashRace carries state between the move, its
 * two timers and the caller's callback.
 */
#include "Services/ApplicationUninstaller.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Platform/Files/DiskUsage.hpp"
#include "Platform/Files/HomeTrash.hpp"
#include "Platform/Files/StandardizedPath.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Text/TextServices.hpp"
#include "Services/ApplicationUninstallLocations.hpp"
#include "Services/ApplicationUninstallMetadata.hpp"
#include "Services/UninstallText.hpp"
#include "Support/TilioL10n.hpp"

namespace tilio {

namespace {

// Category name used by every log line written in this file.
constexpr const char* uninstallerLog = "Uninstaller";
using MoveOutcome = Result<std::optional<std::filesystem::path>, ApplicationUninstallError>;

// Matches a root exactly or as a folder prefix. "/System/X.app" matches because "/System/" begins
// it, while "/SystemX" does not. The comparison is on the text only and is case-sensitive.
bool isUnderProtectedRoot(const std::string& path) {
    for (std::string_view root : {"/System", "/Library/Apple"})
        if (path == root || path.rfind(std::string(root) + "/", 0) == 0) return true;
    return false;
}

// The path with every symbolic link in it replaced by where it leads, even
// when that place does not exist (a link into /System on a machine without one).
std::string resolvedPath(const std::string& path) {
    // `done` holds the part already resolved and `rest` is a stack of the components still to
    // walk, with the next one at the back; that is why the components are reversed.
    std::filesystem::path done = "/";
    std::vector<std::filesystem::path> rest;
    for (const auto& component : std::filesystem::path(path).lexically_normal().relative_path()) rest.push_back(component);
    std::reverse(rest.begin(), rest.end());
    int hops = 0;
    while (!rest.empty()) {
        auto component = rest.back();
        rest.pop_back();
        if (component.empty() || component == ".") continue;
        auto next = (done / component).lexically_normal();
        struct stat info {};
        // A component that is missing or is not a link is appended as it stands, so the walk goes
        // on through paths that do not exist.
        if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            done = next;
            continue;
        }
        // Past 40 link hops, for example a loop of links, the walk stops and returns the path
        // reached so far, including the link itself.
        if (++hops > 40) return standardizedPath(next);
        std::error_code ec;
        auto target = std::filesystem::read_symlink(next, ec);
        if (ec) return standardizedPath(next);
        // A relative target is read from the link's folder. Example: done "/Applications" with
        // link "X.app" pointing to "../System/X.app" gives "/Applications/../System/X.app", which
        // normalizes to "/System/X.app".
        auto replaced = target.is_absolute() ? target : done / target;
        // `done` always starts at "/", so `replaced` is always absolute. The walk therefore
        // restarts from the root with the target's components.
        if (replaced.is_absolute()) done = "/";
        std::vector<std::filesystem::path> more;
        for (const auto& piece : replaced.lexically_normal().relative_path()) more.push_back(piece);
        // The target's components are pushed in reverse so that its first component is popped
        // next, ahead of whatever followed the link.
        for (auto it = more.rbegin(); it != more.rend(); ++it) rest.push_back(*it);
    }
    return standardizedPath(done);
}

// Uses lstat, so a link counts as existing even when its target is missing.
bool existsNoFollow(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Formats only the first failure for the log. Expects the report to hold at least one failure.
std::string removalSummary(const FileRemover::Report& report) {
    const auto& failure = report.failures.front();
    return "domain=NSPOSIXErrorDomain code=" + std::to_string(failure.code) + " description=" + failure.message +
           " path=" + failure.path.string();
}

// Builds text for the user: the first message, the failing path when it lies inside the target,
// and a count of the rest. Example: three failures under a folder give "message (folder/inner) and
// 2 more".
std::string removalDescription(const ApplicationUninstallTarget& target, const FileRemover::Report& report) {
    const auto& failure = report.failures.front();
    std::string text = failure.message;
    if (failure.path != target.url) text += " (" + failure.path.string() + ")";
    if (report.failures.size() > 1) text += " and " + std::to_string(report.failures.size() - 1) + " more";
    return text;
}

// The code is the numeric value of the error kind.
std::string helperErrorSummary(const TilioPrivilegedHelperClientError& error) {
    return "domain=TilioPrivilegedHelperClientError code=" + std::to_string(static_cast<int>(error.kind)) +
           " description=" + error.description();
}

// Logged when no helper client is configured, in the same format as helperErrorSummary.
const char* helperMissingSummary =
    "domain=TilioPrivilegedHelperClientError code=4 description=The privileged helper is not available.";

}  // namespace

// Held by shared_ptr so that whichever of the move or the timers runs last keeps it alive. Its
// fields change only inside tasks posted to the scheduler. `settled` marks that the move or the
// time limit has won, and `waitingForStop` marks that the stop wait is still pending. `moveResult`
// holds the mover's answer whenever that answer arrives.
struct ApplicationUninstaller::TrashRace {
    std::filesystem::path appURL;
    std::function<void(MoveOutcome)> done;
    std::stop_source stop;
    bool settled = false;
    bool timedOut = false;
    bool waitingForStop = false;
    std::optional<Result<std::optional<std::filesystem::path>, std::string>> moveResult;
    CancelHandle limitTimer;
    CancelHandle stopTimer;
};

ApplicationUninstaller::ApplicationUninstaller() : ApplicationUninstaller(ApplicationUninstallerOptions{}) {}

// Fills in defaults for empty options. The home must be resolved first, because the default mover
// captures it by value.
ApplicationUninstaller::ApplicationUninstaller(ApplicationUninstallerOptions options) : options_(std::move(options)) {
    if (options_.home.empty()) options_.home = UserFolders::current().home();
    if (!options_.moveToTrash) {
        options_.moveToTrash = [home = options_.home](const std::filesystem::path& bundle, std::stop_token stop)
            -> Result<std::optional<std::filesystem::path>, std::string> {
            // A mover error is reduced to its message text.
            auto moved = HomeTrash::forHome(home).moveToTrash(bundle, std::move(stop));
            if (!moved) return moved.error().message;
            return std::optional<std::filesystem::path>(*moved);
        };
    }
    if (!options_.removeItem) {
        options_.removeItem = [](const std::filesystem::path& item) {
            // The item's own folder may be reached through the user's links
            // (a linked ~/.config); below it nothing is followed.
            std::error_code ec;
            auto parent = std::filesystem::canonical(item.parent_path(), ec);
            // When the parent cannot be resolved, for example because it is missing, the path is
            // handed to FileRemover as given.
            return FileRemover::remove(ec ? item : parent / item.filename());
        };
    }
}

Scheduler& ApplicationUninstaller::scheduler() const {
    return options_.scheduler ? *options_.scheduler : Scheduler::main();
}

// A "file:" URL is decoded first, and one that cannot be decoded counts as not protected. The
// path's text is checked first; only absolute paths are then resolved through their links, because
// resolvedPath walks from "/".
bool ApplicationUninstaller::isProtectedSystemApplicationURL(const std::filesystem::path& url) {
    std::filesystem::path given = url;
    if (url.native().rfind("file:", 0) == 0) {
        auto decoded = Url::filePath(url.native());
        if (!decoded) return false;
        given = *decoded;
    }
    const auto path = standardizedPath(given);
    if (path.empty()) return false;
    if (isUnderProtectedRoot(path)) return true;
    if (path.front() != '/') return false;
    return isUnderProtectedRoot(resolvedPath(path));
}

// stat follows links, so a link named "X.app" that points to a bundle folder passes. A file named
// just ".app" fails the length test.
bool ApplicationUninstaller::isApplicationBundle(const std::filesystem::path& path) {
    const auto name = path.filename().string();
    struct stat info {};
    return name.size() > 4 && name.ends_with(".app") && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::stat((path / "Contents").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<std::string, ApplicationUninstallError> ApplicationUninstaller::normalizedBundleIdentifier(const LaunchItem& item) {
    if (!item.bundleIdentifier) return ApplicationUninstallError::missingBundleIdentifier();
    auto identifier = TextServices::trimmed(*item.bundleIdentifier);
    if (identifier.empty()) return ApplicationUninstallError::missingBundleIdentifier();
    return identifier;
}

// The key is the weakly canonical path, or the raw path when resolving fails. The first url for
// each key is kept in its original spelling, and the sort happens after deduplication.
std::vector<std::filesystem::path> ApplicationUninstaller::deduplicatedFileSystemURLs(
    const std::vector<std::filesystem::path>& urls) {
    std::unordered_set<std::string> keys;
    std::vector<std::filesystem::path> kept;
    for (const auto& url : urls) {
        std::error_code ec;
        auto resolved = std::filesystem::weakly_canonical(url, ec);
        auto key = standardizedPath(ec ? url : resolved);
        if (keys.insert(std::move(key)).second) kept.push_back(url);
    }
    ApplicationUninstallLocations::sortInFinderOrder(kept);
    return kept;
}

std::int64_t ApplicationUninstaller::allocatedByteCount(const std::filesystem::path& url) {
    return DiskUsage::allocatedByteCount(url);
}

// The checks run in order: kind, identifier, protected path, existence, then bundle shape. The
// first check that fails gives the error. The protected check comes before existence, so a
// protected path is refused even when it is missing.
ApplicationUninstaller::PlanOutcome ApplicationUninstaller::makePlanNow(const LaunchItem& item) const {
    if (item.kind != LaunchItemKind::application) return ApplicationUninstallError::unsupportedItem();
    auto identifier = normalizedBundleIdentifier(item);
    if (!identifier) return identifier.error();
    // A bundle is a folder: "X.app/" names the same bundle as "X.app".
    std::string bundlePath = item.sourcePath;
    while (bundlePath.size() > 1 && bundlePath.back() == '/') bundlePath.pop_back();
    const std::filesystem::path appURL(bundlePath);
    if (isProtectedSystemApplicationURL(appURL)) return ApplicationUninstallError::protectedSystemApplication(appURL);
    struct stat info {};
    if (::stat(appURL.c_str(), &info) != 0) return ApplicationUninstallError::missingApplication(appURL);
    if (!isApplicationBundle(appURL)) {
        Logger::shared().error(uninstallerLog, "Refusing to plan '" + appURL.string() + "': it is not an application bundle.");
        return ApplicationUninstallError::unsupportedItem();
    }

    const auto metadata = ApplicationUninstallMetadata::make(*identifier, appURL);
    auto candidates = ApplicationUninstallLocations(options_.home).dataURLs(metadata);
    // Only missing candidates are dropped, using lstat, so a dangling link stays on the list as a
    // target.
    std::erase_if(candidates, [](const auto& url) { return !existsNoFollow(url); });

    ApplicationUninstallPlan plan;
    plan.bundleIdentifier = *identifier;
    plan.appURL = appURL;
    // Sizes are measured after deduplication, so each object is counted once.
    for (auto& url : deduplicatedFileSystemURLs(candidates)) {
        const auto size = allocatedByteCount(url);
        plan.dataTargets.push_back({std::move(url), size});
    }
    plan.appByteCount = allocatedByteCount(appURL);
    return plan;
}

// `self = *this` copies the uninstaller, including its options, into the task, so the task does
// not depend on this object living on.
void ApplicationUninstaller::makePlan(const LaunchItem& item, std::function<void(PlanOutcome)> done) const {
    scheduler().background(
        TaskPriority::utility, [self = *this, item] { return self.makePlanNow(item); }, std::move(done));
}

// A plain text prefix match against the home's Library/Containers and Library/Group Containers
// folders.
bool ApplicationUninstaller::isAppDataContainerURL(const std::filesystem::path& url) const {
    const auto home = standardizedPath(options_.home);
    const auto path = standardizedPath(url);
    return path.rfind(home + "/Library/Containers/", 0) == 0 || path.rfind(home + "/Library/Group Containers/", 0) == 0;
}

// For each container target, opens the first of the folder, its "Data" and "Data/Library" that
// exists and can be opened. It reads every entry and closes the folder. Nothing read is kept.
void ApplicationUninstaller::probeContainers(const std::vector<ApplicationUninstallTarget>& targets) const {
    for (const auto& target : targets) {
        if (!isAppDataContainerURL(target.url)) continue;
        for (const auto& candidate : {target.url, target.url / "Data", target.url / "Data/Library"}) {
            struct stat info {};
            if (::stat(candidate.c_str(), &info) != 0) continue;
            if (DIR* dir = ::opendir(candidate.c_str())) {
                while (::readdir(dir)) {
                }
                ::closedir(dir);
                break;
            }
        }
    }
}

// A target that no longer exists (checked with lstat) is skipped. A removal that succeeds on an
// item that was already gone is not listed as removed. Each failure is logged and kept with its
// description.
ApplicationUninstaller::DataRemoval ApplicationUninstaller::removeUserData(
    const std::vector<ApplicationUninstallTarget>& targets) const {
    probeContainers(targets);
    DataRemoval outcome;
    for (const auto& target : targets) {
        if (!existsNoFollow(target.url)) continue;
        auto report = options_.removeItem(target.url);
        if (report.removed()) {
            if (report.existed) outcome.removed.push_back(target);
            continue;
        }
        Logger::shared().error(uninstallerLog, "Failed to remove app data target '" + target.url.string() +
                                             "': " + removalSummary(report));
        outcome.failed.push_back({target, removalDescription(target, report)});
    }
    return outcome;
}

void ApplicationUninstaller::removeUserDataWithPrivilegedFallback(std::vector<ApplicationUninstallTarget> targets,
                                                                  std::function<void(DataRemoval)> done) const {
    // `queue` is captured by reference in the completion, so the scheduler must outlive the whole
    // call.
    auto& queue = scheduler();
    queue.background(
        TaskPriority::utility, [self = *this, targets = std::move(targets)] { return self.removeUserData(targets); },
        [self = *this, &queue, done = std::move(done)](DataRemoval direct) mutable {
            // When every direct removal succeeded, the helper is never involved.
            if (direct.failed.empty()) return done(std::move(direct));
            Logger::shared().error(uninstallerLog, "Retrying failed user data removals with privileged helper. failedCount=" +
                                                 std::to_string(direct.failed.size()));
            auto client = self.options_.helperClient;
            // Without a helper client, the direct result is returned unchanged, failures included.
            if (!client) {
                Logger::shared().error(uninstallerLog, std::string("Privileged helper user data cleanup failed before completion. ") +
                                                     helperMissingSummary);
                return done(std::move(direct));
            }
            // Only the paths that failed are sent to the helper.
            std::vector<std::string> paths;
            for (const auto& failure : direct.failed) paths.push_back(failure.url().string());
            queue.background(
                TaskPriority::utility, [client, paths] { return client->removeItems(paths); },
                [direct = std::move(direct), done = std::move(done)](
                    Result<TilioHelperRemovalResult, TilioPrivilegedHelperClientError> reply) mutable {
                    // If the helper could not be reached, the direct failures stand with their
                    // original descriptions.
                    if (!reply) {
                        Logger::shared().error(uninstallerLog, "Privileged helper user data cleanup failed before completion. " +
                                                             helperErrorSummary(reply.error()));
                        return done(std::move(direct));
                    }
                    // Both sides are keyed by standardizedPath, so a reply spelled differently
                    // from the target still matches it.
                    std::set<std::string> removedByHelper;
                    for (const auto& path : reply->removed) removedByHelper.insert(standardizedPath(path));
                    std::unordered_map<std::string, std::string> messages;
                    for (const auto& [path, message] : reply->failed) messages[standardizedPath(path)] = message;

                    // Direct removals come first; items the helper removed are appended in the
                    // order of the failures.
                    DataRemoval merged{std::move(direct.removed), {}};
                    std::size_t helperRemoved = 0;
                    for (auto& failure : direct.failed) {
                        const auto key = standardizedPath(failure.url());
                        if (removedByHelper.contains(key)) {
                            merged.removed.push_back(failure.target);
                            ++helperRemoved;
                            continue;
                        }
                        auto message = messages.find(key);
                        // A failure the helper reported keeps the helper's message. One the helper
                        // neither removed nor named gets the generic localized text.
                        failure.errorDescription = message != messages.end()
                                                       ? message->second
                                                       : TilioL10n::localizedString(UninstallText::couldNotRemoveItem);
                        merged.failed.push_back(std::move(failure));
                    }
                    Logger::shared().notice(uninstallerLog, "Privileged helper user data cleanup finished. removed=" +
                                                          std::to_string(helperRemoved) +
                                                          " failed=" + std::to_string(merged.failed.size()));
                    done(std::move(merged));
                });
        });
}

void ApplicationUninstaller::moveApplicationToTrashWithPrivilegedHelper(const std::filesystem::path& appURL,
                                                                        std::function<void(MoveOutcome)> done) const {
    // Asking for the helper to be installed is right only when it could not be reached;
    // a helper that answered says itself why it did not move the bundle.
    auto fail = [appURL](const std::string& summary, const std::string* helperMessage = nullptr) {
        // Every failure is logged. The user sees the helper's own message only when the helper
        // answered with non-empty text.
        Logger::shared().error(uninstallerLog, "Privileged helper failed for '" + appURL.string() + "'. " + summary);
        return ApplicationUninstallError::trashFailed(
            appURL, helperMessage && !helperMessage->empty() ? *helperMessage
                                                             : TilioL10n::localizedString(UninstallText::helperMissing));
    };
    auto client = options_.helperClient;
    if (!client) {
        auto error = fail(helperMissingSummary);
        // The error is posted rather than passed to done directly, so done never runs inside this
        // call, matching the other paths.
        scheduler().post([done = std::move(done), error] { done(error); });
        return;
    }
    scheduler().background(
        TaskPriority::utility, [client, appURL] { return client->moveApplicationToTrash(appURL.string()); },
        [appURL, fail, done = std::move(done)](Result<std::string, TilioPrivilegedHelperClientError> reply) {
            if (!reply) {
                const auto& error = reply.error();
                // Only moveFailed means the helper answered; every other kind is reported with the
                // helper-missing text.
                const bool answered = error.kind == TilioPrivilegedHelperClientError::Kind::moveFailed;
                return done(fail(helperErrorSummary(error), answered ? &error.message : nullptr));
            }
            Logger::shared().info(uninstallerLog, "Privileged helper moved '" + appURL.string() + "' to '" + *reply + "'");
            // The helper's reply text is taken as the bundle's place in the Trash.
            done(std::optional<std::filesystem::path>(*reply));
        });
}

// The move and the time-limit timer race, and whichever reaches the queue first sets `settled`. If
// the move wins, the timer is cancelled and the result is reported, or the helper is tried. If the
// timer wins, the move is asked to stop and its answer is awaited for up to trashStopWait before
// finishTimedOutMove runs.
void ApplicationUninstaller::moveApplicationToTrash(const std::filesystem::path& appURL,
                                                    std::function<void(MoveOutcome)> done) const {
    auto race = std::make_shared<TrashRace>();
    race->appURL = appURL;
    race->done = std::move(done);
    auto& queue = scheduler();
    Logger::shared().info(uninstallerLog, "Trying NSWorkspace recycle for '" + appURL.string() + "'");

    // The mover runs on a background thread with the stop token. Its result is posted back to the
    // queue, so the race's state changes only there.
    queue.runInBackground(TaskPriority::utility, [self = *this, race, &queue, token = race->stop.get_token()] {
        auto moved = self.options_.moveToTrash(race->appURL, token);
        queue.post([self, race, moved = std::move(moved)] {
            // The result is recorded even when it is late, so that finishTimedOutMove can use it.
            race->moveResult = moved;
            // The time limit has already fired and the stop wait is pending, so this answer ends
            // the wait early.
            if (race->waitingForStop) {
                race->waitingForStop = false;
                race->stopTimer.cancel();
                return self.finishTimedOutMove(race);
            }
            // `settled` without a pending wait means the wait already expired and
            // finishTimedOutMove took over, so this late answer is dropped.
            if (race->settled) return;
            race->settled = true;
            race->limitTimer.cancel();
            const auto& path = race->appURL.string();
            if (moved) {
                Logger::shared().info(uninstallerLog, "NSWorkspace recycle succeeded for '" + path + "', trashedURL='" +
                                                    (moved->has_value() ? (*moved)->string() : "<unknown>") + "'");
                return race->done(*moved);
            }
            Logger::shared().error(uninstallerLog, "NSWorkspace recycle returned error for '" + path + "': " + moved.error());
            Logger::shared().error(uninstallerLog, "NSWorkspace recycle failed for '" + path +
                                                 "'; trying privileged helper. reason=" + moved.error());
            // A mover error hands the bundle, and the same callback, to the helper.
            self.moveApplicationToTrashWithPrivilegedHelper(race->appURL, race->done);
        });
    });

    // The timer fires after trashTimeLimit seconds; its handle lets a move that finishes first
    // cancel it.
    race->limitTimer = queue.postAfter(options_.trashTimeLimit, [self = *this, race, &queue] {
        if (race->settled) return;
        race->settled = true;
        race->timedOut = true;
        Logger::shared().error(uninstallerLog, "NSWorkspace recycle timed out after " +
                                             std::to_string(static_cast<long>(self.options_.trashTimeLimit)) +
                                             " seconds for '" + race->appURL.string() + "'");
        // Stop the move and give it a moment to say how far it got, so the
        // helper never moves what the Trash already holds.
        race->stop.request_stop();
        race->waitingForStop = true;
        // If the move never answers within trashStopWait, this timer runs finishTimedOutMove
        // without a result.
        race->stopTimer = queue.postAfter(self.options_.trashStopWait, [self, race] {
            if (!race->waitingForStop) return;
            race->waitingForStop = false;
            self.finishTimedOutMove(race);
        });
    });
}

void ApplicationUninstaller::finishTimedOutMove(std::shared_ptr<TrashRace> race) const {
    const auto path = race->appURL.string();
    // A late but successful move is trusted as it stands, and the helper is not asked.
    if (race->moveResult && race->moveResult->ok()) {
        Logger::shared().notice(uninstallerLog, "Trash move of '" + path + "' finished after the time limit; not asking the privileged helper.");
        return race->done(race->moveResult->value());
    }
    // The bundle's existence is checked with lstat on a background task. If it is gone, the move
    // counts as done; if it is still there, the helper is asked.
    scheduler().background(
        TaskPriority::utility, [race] { return existsNoFollow(race->appURL); },
        [self = *this, race, path](bool stillThere) {
            if (!stillThere) {
                Logger::shared().notice(uninstallerLog, "'" + path + "' left its place during the timed-out Trash move; counting it as moved.");
                // The move may have posted its result while the existence check was running; a
                // successful result supplies the Trash path, and otherwise the path is left
                // unknown.
                if (race->moveResult && race->moveResult->ok()) return race->done(race->moveResult->value());
                return race->done(std::optional<std::filesystem::path>());
            }
            Logger::shared().error(uninstallerLog, "NSWorkspace recycle timed out for '" + path + "'; trying privileged helper.");
            self.moveApplicationToTrashWithPrivilegedHelper(race->appURL, race->done);
        });
}

// The plan's checks are repeated when uninstalling, since the files may have changed after
// planning. A failed check or a failed Trash move ends the call with its error and leaves the data
// untouched. Data removal starts only after the bundle has moved.
void ApplicationUninstaller::uninstall(const ApplicationUninstallPlan& plan, std::function<void(UninstallOutcome)> done) const {
    auto& queue = scheduler();
    queue.background(
        TaskPriority::userInitiated,
        [self = *this, plan]() -> std::optional<ApplicationUninstallError> {
            if (isProtectedSystemApplicationURL(plan.appURL))
                return ApplicationUninstallError::protectedSystemApplication(plan.appURL);
            struct stat info {};
            if (::stat(plan.appURL.c_str(), &info) != 0) return ApplicationUninstallError::missingApplication(plan.appURL);
            if (!isApplicationBundle(plan.appURL)) {
                Logger::shared().error(uninstallerLog, "Refusing to uninstall '" + plan.appURL.string() +
                                                     "': it is not an application bundle.");
                return ApplicationUninstallError::unsupportedItem();
            }
            Logger::shared().info(uninstallerLog, "Starting uninstall for app '" + plan.appURL.filename().string() + "' at '" +
                                                plan.appURL.string() + "', bundleIdentifier=" + plan.bundleIdentifier +
                                                ", dataTargets=" + std::to_string(plan.dataTargets.size()));
            // The container probe runs here on the background task, before the Trash move.
            self.probeContainers(plan.dataTargets);
            return std::nullopt;
        },
        [self = *this, plan, done = std::move(done)](std::optional<ApplicationUninstallError> error) mutable {
            if (error) return done(*error);
            self.moveApplicationToTrash(plan.appURL, [self, plan, done = std::move(done)](MoveOutcome moved) mutable {
                if (!moved) return done(moved.error());
                self.removeUserDataWithPrivilegedFallback(
                    plan.dataTargets, [plan, trashed = moved.value(), done = std::move(done)](DataRemoval removal) {
                        ApplicationUninstallResult result;
                        result.bundleIdentifier = plan.bundleIdentifier;
                        result.appURL = plan.appURL;
                        result.appByteCount = plan.appByteCount;
                        result.trashedAppURL = trashed;
                        result.removedDataTargets = std::move(removal.removed);
                        result.failedDataRemovals = std::move(removal.failed);
                        done(std::move(result));
                    });
            });
        });
}

// With no failures, a copy of the result is posted back without doing any work. Otherwise only the
// failed targets are retried: newly removed items are appended, and the failure list is replaced
// by the new one.
void ApplicationUninstaller::retryFailedDataRemovals(const ApplicationUninstallResult& result,
                                                     std::function<void(ApplicationUninstallResult)> done) const {
    if (result.failedDataRemovals.empty()) {
        scheduler().post([result, done = std::move(done)] { done(result); });
        return;
    }
    std::vector<ApplicationUninstallTarget> targets;
    for (const auto& failure : result.failedDataRemovals) targets.push_back(failure.target);
    removeUserDataWithPrivilegedFallback(std::move(targets), [result, done = std::move(done)](DataRemoval removal) {
        ApplicationUninstallResult next = result;
        next.removedDataTargets.insert(next.removedDataTargets.end(), removal.removed.begin(), removal.removed.end());
        next.failedDataRemovals = std::move(removal.failed);
        done(std::move(next));
    });
}

}  // namespace tilio
