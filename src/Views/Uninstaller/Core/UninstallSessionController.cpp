/*
 * Carries the uninstall popover's session from the request to the record's removal.
 * confirmUninstall opens a planning session; a background helper-version check and the Full Disk
 * Access test can lead to setup, otherwise the engine's plan leads to confirming or failed.
 * performInlineUninstall moves to uninstalling, and finishUninstall routes the outcome to a failed
 * or completed popover, or closes the popover and starts a poof; the end of the poof, in
 * finishUninstallAfterPoof, removes the record and posts a grid compaction request. Host callbacks
 * may release the controller, so alive_'s weak pointer is checked after each one and in every
 * posted closure.
 */
#include "Views/Uninstaller/Core/UninstallSessionController.hpp"

#include <cstdio>

#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Services/ApplicationUninstaller.hpp"
#include "Services/TilioPrivilegedHelperClient.hpp"
#include "Shared/TilioPrivilegedHelper.hpp"

namespace tilio {

namespace {

constexpr const char* sessionLog = "Uninstaller";

std::string shownName(const LaunchItem& item) { return item.customDisplayName.value_or(item.displayName); }

void log(LogLevel level, const std::string& message) { Logger::shared().log(sessionLog, level, message); }

// %f prints six decimals, so 12.5 becomes "12.500000"; used only in log lines.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

}  // namespace

UninstallSessionController::UninstallSessionController(Services services, Host host, bool hasFullDiskAccess)
    : services_(std::move(services)), host_(std::move(host)), hasFullDiskAccess_(hasFullDiskAccess) {}

// Resetting alive_ first silences pending closures. A poof still waiting means the app was
// uninstalled but its record stayed. The closure captures copies of the callback and the item
// rather than this, because the controller is gone by the time it runs.
UninstallSessionController::~UninstallSessionController() {
    alive_.reset();
    if (!completionAnimation_ || !host_.removeRecord) return;
    // The panel went before its poof ended; the application is gone all the
    // same. Removed on the next turn, once the panel's views are gone too.
    services_.scheduler.post([remove = host_.removeRecord, item = completionAnimation_->item] {
        const PageMutationResult result = remove(item);
        log(LogLevel::debug, "Removed uninstalled app record after the panel was released. itemID=" +
                                 item.id.toString() +
                                 " removedPages=" + std::to_string(result.removedPagePositions.size()));
    });
}

std::optional<Uuid> UninstallSessionController::poofingItemID() const {
    if (!completionAnimation_) return std::nullopt;
    return completionAnimation_->item.id;
}

bool UninstallSessionController::isHelperVersionReady(const std::string& installedVersion) {
    return TilioPrivilegedHelper::isCurrent(installedVersion);
}

void UninstallSessionController::changed() {
    if (host_.onChange) host_.onChange();
}

void UninstallSessionController::setUninstallSession(std::optional<UninstallPanelSession> session) {
    // Read before the move, which leaves session empty. The modal-interaction callback may release
    // the controller, so changed() runs only if the controller is still alive.
    const bool open = session.has_value();
    session_ = std::move(session);
    std::weak_ptr<Alive> weak = alive_;
    if (host_.onModalInteractionChanged) host_.onModalInteractionChanged(open);
    if (!weak.expired()) changed();
}

void UninstallSessionController::setPhase(UninstallPanelSession::Phase phase) {
    if (!session_) return;
    session_->phase = std::move(phase);
    changed();
}

// With no session open the answer is noneIsCurrent. With a session open, only a tag holding that
// session's id matches, so an empty tag never does.
bool UninstallSessionController::isCurrent(const Tag& tag, bool noneIsCurrent) const {
    if (!session_) return noneIsCurrent;
    return tag && session_->id == *tag;
}

void UninstallSessionController::confirmUninstall(const LaunchItem& item) {
    if (item.kind != LaunchItemKind::application) return;
    // A missing detector counts as access granted; the value is refreshed on each request.
    hasFullDiskAccess_ = services_.detectFullDiskAccess ? services_.detectFullDiskAccess() : true;
    // Protected system apps go straight to a failed popover, with no planning and no engine call.
    if (ApplicationUninstaller::isProtectedSystemApplicationURL(item.url)) {
        setUninstallSession(UninstallPanelSession::make(
            item, UninstallPanelSession::Failed{shownName(item) +
                                                " is a protected macOS system app and cannot be moved to Trash by Tilio."}));
        return;
    }
    const UninstallPanelSession session = UninstallPanelSession::make(item, UninstallPanelSession::Planning{});
    std::weak_ptr<Alive> weak = alive_;
    // The session is passed as a copy, so its id stays readable for the planning call below. The
    // weak checks follow host callbacks that may release the controller.
    setUninstallSession(session);
    if (weak.expired()) return;
    if (host_.resetDragStates) host_.resetDragStates();
    if (weak.expired()) return;
    runUninstallPlanning(session.id, item);
}

void UninstallSessionController::runUninstallPlanning(Uuid sessionID, LaunchItem item) {
    std::weak_ptr<Alive> weak = alive_;
    services_.scheduler.background(
        TaskPriority::userInitiated,
        [helper = services_.helper] {
            if (!helper) return false;
            const auto version = helper->installedHelperVersion();
            return version.ok() && isHelperVersionReady(*version);
        },
        [this, weak, sessionID, item = std::move(item)](bool ready) {
            if (!weak.expired()) finishPlanning(sessionID, item, ready);
        });
}

void UninstallSessionController::finishPlanning(Uuid sessionID, LaunchItem item, bool helperReady) {
    const bool fullDiskAccess = services_.detectFullDiskAccess ? services_.detectFullDiskAccess() : true;
    hasFullDiskAccess_ = fullDiskAccess;
    const bool current = session_ && session_->id == sessionID;
    // Without access, a ready helper or an engine, the session turns to setup. With only the
    // engine missing, both flags are false. If the user has moved on to another session, only a
    // refresh is sent, so the new access state is shown.
    if (!fullDiskAccess || !helperReady || !services_.engine) {
        if (current) {
            setPhase(UninstallPanelSession::SetupRequired{!fullDiskAccess, !helperReady});
            return;
        }
        changed();
        return;
    }
    changed();
    std::weak_ptr<Alive> weak = alive_;
    services_.engine->makePlan(item, [this, weak, sessionID](UninstallEngine::PlanOutcome outcome) {
        // A plan that arrives after its session was closed or replaced is dropped.
        if (weak.expired() || !session_ || session_->id != sessionID) return;
        if (outcome.ok()) setPhase(UninstallPanelSession::Confirming{std::move(outcome).value()});
        else setPhase(UninstallPanelSession::Failed{outcome.error().errorDescription()});
    });
}

void UninstallSessionController::performInlineUninstall(const LaunchItem& item, const ApplicationUninstallPlan& plan,
                                                        std::function<void(bool)> done) {
    Tag tag;
    // Only a session for this same item is tagged and moved to uninstalling. Otherwise the tag
    // stays empty and finishUninstall treats the run as having no popover of its own.
    if (session_ && session_->item.id == item.id) {
        // One engine run per session: a second confirm while it runs is not taken.
        if (std::holds_alternative<UninstallPanelSession::Uninstalling>(session_->phase)) {
            if (done) done(false);
            return;
        }
        tag = session_->id;
        setPhase(UninstallPanelSession::Uninstalling{plan});
    }
    std::optional<UninstallCompletionAnimation> poof;
    // Prepared before the engine runs, while the item's record is still in the layout.
    if (host_.makeCompletionAnimation) poof = host_.makeCompletionAnimation(item);
    if (!poof) {
        log(LogLevel::error, "Could not prepare poof animation for uninstall. item='" + shownName(item) +
                                 "' itemID=" + item.id.toString());
    } else {
        log(LogLevel::notice, "Prepared poof animation for uninstall. animationID=" + poof->id.toString() + " item='" +
                                  shownName(item) + "' itemID=" + item.id.toString() + " center=(" +
                                  number(poof->center.x) + ", " + number(poof->center.y) +
                                  ") iconSize=" + number(poof->iconSize) + " container=(" +
                                  number(poof->containerSize.width) + ", " + number(poof->containerSize.height) + ")");
    }
    if (!services_.engine) return;
    std::weak_ptr<Alive> weak = alive_;
    services_.engine->uninstall(
        plan, [this, weak, remove = host_.removeRecord, tag, item, poof, done = std::move(done)](
                  UninstallEngine::UninstallOutcome outcome) {
            if (weak.expired()) {
                // The panel is gone; the application may be too, and its record must follow it.
                if (outcome.ok() && remove) {
                    remove(item);
                    log(LogLevel::debug, "Removed uninstalled app record after the panel was released. itemID=" +
                                             item.id.toString());
                }
                return;
            }
            // done(true) comes after finishUninstall, so the caller hears back only once the phase
            // or session has changed.
            finishUninstall(tag, item, poof, std::move(outcome));
            if (done) done(true);
        });
}

void UninstallSessionController::finishUninstall(Tag tag, const LaunchItem& item,
                                                 std::optional<UninstallCompletionAnimation> poof,
                                                 UninstallEngine::UninstallOutcome outcome) {
    // The panel is given the focus back only where no popover stays for the
    // outcome: raising it would bury the popover that shows the outcome.
    std::weak_ptr<Alive> weak = alive_;
    if (!outcome.ok()) {
        std::string message = outcome.error().errorDescription();
        // A failure for the popover still open replaces its phase. With another app's popover
        // open, a new failed session replaces that popover. With no popover open, the failure
        // shows nothing.
        if (isCurrent(tag, false)) setPhase(UninstallPanelSession::Failed{std::move(message)});
        else if (session_)  // another application's popover: this failure gets one of its own
            setUninstallSession(UninstallPanelSession::make(item, UninstallPanelSession::Failed{std::move(message)}));
        return;
    }
    ApplicationUninstallResult result = std::move(outcome).value();
    if (!result.failedDataRemovals.empty()) {
        // Shown whatever is open now: the user must learn what stayed behind.
        removeRecord(item, nullptr);
        if (!weak.expired())
            setUninstallSession(UninstallPanelSession::make(item, UninstallPanelSession::Completed{std::move(result)}));
        return;
    }
    // noneIsCurrent is true here, so with no popover open at all a success still gets its poof,
    // for example when the user closed the popover during the run.
    if (!isCurrent(tag, true)) {
        // Another session is open: leave it alone, but the record goes.
        removeRecord(item, "Removed uninstalled app record of a session no longer shown.");
        return;
    }
    // Focus is restored before the session closes. Each host call may release the controller,
    // hence the checks that follow.
    if (host_.onRestoreFocusAfterModalInteraction) host_.onRestoreFocusAfterModalInteraction();
    if (weak.expired()) return;
    if (session_) setUninstallSession(std::nullopt);
    if (weak.expired()) return;
    if (!poof) {
        removeRecord(item, "Removed uninstalled app record without poof animation.");
        return;
    }
    log(LogLevel::notice, "Starting poof overlay after successful uninstall. animationID=" + poof->id.toString() +
                              " itemID=" + item.id.toString());
    // A poof still waiting would never end now; its record goes at once.
    if (completionAnimation_) removeRecord(completionAnimation_->item, "Removed uninstalled app record of a replaced poof.");
    if (weak.expired()) return;
    // The record now waits for finishUninstallAfterPoof with this animation's id, and
    // poofingItemID reports the item meanwhile.
    completionAnimation_ = std::move(poof);
    changed();
}

void UninstallSessionController::removeRecord(const LaunchItem& item, const char* logLine) {
    // Without a host remover the result is PageMutationResult::none(). didRemoveRecord is told
    // either way, and a log line is written only when one is given.
    const PageMutationResult result = host_.removeRecord ? host_.removeRecord(item) : PageMutationResult::none();
    if (logLine) {
        const auto removed = result.removedPagePositions.size();
        log(LogLevel::debug, std::string(logLine) + " itemID=" + item.id.toString() + " removedPages=" +
                                 std::to_string(removed) + " didRemovePages=" + (removed != 0 ? "true" : "false"));
    }
    if (host_.didRemoveRecord) host_.didRemoveRecord(result);
}

void UninstallSessionController::retryFailedUninstallDataRemovals(const ApplicationUninstallResult& result,
                                                                  std::function<void(bool)> done) {
    // With no session open the tag is empty, and the one-at-a-time guard does not apply.
    const Tag tag = session_ ? Tag(session_->id) : std::nullopt;
    // One retry at a time per session.
    if (tag && retryingSessionID_ == tag) {
        if (done) done(false);
        return;
    }
    retryingSessionID_ = tag;
    if (!services_.engine) return;
    std::weak_ptr<Alive> weak = alive_;
    services_.engine->retryFailedDataRemovals(
        result, [this, weak, tag, done = std::move(done)](ApplicationUninstallResult retried) {
            if (weak.expired()) return;
            // The marker is cleared only if it still names this run's session, so the marker of a
            // retry for another session survives.
            if (retryingSessionID_ == tag) retryingSessionID_.reset();
            // The popover stays for the new result: the panel is not raised over it.
            if (isCurrent(tag, false)) setPhase(UninstallPanelSession::Completed{std::move(retried)});
            if (done) done(true);
        });
}

void UninstallSessionController::cancel() {
    std::weak_ptr<Alive> weak = alive_;
    setUninstallSession(std::nullopt);
    // The search field gets focus back only if closing the session left the controller alive.
    if (!weak.expired() && host_.focusSearchField) host_.focusSearchField();
}

// True tells the caller that the key closed an open popover.
bool UninstallSessionController::handleEscape() {
    if (!session_) return false;
    cancel();
    return true;
}

void UninstallSessionController::openUninstallerSettings() {
    std::weak_ptr<Alive> weak = alive_;
    setUninstallSession(std::nullopt);
    // The popover closes before the settings open.
    if (!weak.expired() && host_.onOpenUninstallerSettings) host_.onOpenUninstallerSettings();
}

// This desktop has no privacy settings to open; the uninstaller settings say
// what Full Disk Access means here and what the user can do about it.
void UninstallSessionController::openAppDataPrivacySettings() { openUninstallerSettings(); }

void UninstallSessionController::applicationDidBecomeActive() {
    // Refreshes the access state and redraws, since access may have changed while the app was in
    // the background.
    hasFullDiskAccess_ = services_.detectFullDiskAccess ? services_.detectFullDiskAccess() : true;
    changed();
}

void UninstallSessionController::finishUninstallAfterPoof(const Uuid& animationID) {
    // Calls for a replaced or already finished poof are ignored.
    if (!completionAnimation_ || completionAnimation_->id != animationID) return;
    const UninstallCompletionAnimation animation = *completionAnimation_;
    log(LogLevel::notice, "Poof completion callback received. animationID=" + animation.id.toString() + " item='" +
                              shownName(animation.item) + "' itemID=" + animation.item.id.toString());
    const GridCompactionAnimationRequest request{Uuid::random(), animation.item.id};
    compactionRequest_ = request;
    log(LogLevel::debug, "Created grid compaction request after poof. requestID=" + request.id.toString() +
                             " removedItemID=" + request.removedItemID.toString());
    // Cleared before the record goes, so the host sees no poof in progress when told of the
    // removal; the copy above keeps the item.
    completionAnimation_.reset();
    std::weak_ptr<Alive> weak = alive_;
    removeRecord(animation.item, "Removed uninstalled app record after poof.");
    if (weak.expired()) return;
    if (host_.focusSearchField) host_.focusSearchField();
    if (weak.expired()) return;
    // After compactionRequestLifetime the request is cleared, unless a newer request has replaced
    // it in the meantime.
    services_.scheduler.postAfter(compactionRequestLifetime, [this, weak, id = request.id] {
        if (weak.expired() || !compactionRequest_ || compactionRequest_->id != id) return;
        log(LogLevel::debug, "Clearing grid compaction request. requestID=" + id.toString());
        compactionRequest_.reset();
        changed();
    });
    changed();
}

}  // namespace tilio
