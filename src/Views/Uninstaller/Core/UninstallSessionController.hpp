#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Models/LaunchItem.hpp"
#include "Stores/PageMutationResult.hpp"
#include "Views/ContentView/Core/PagedGridRequests.hpp"
#include "Views/Uninstaller/Core/UninstallCompletionAnimation.hpp"
#include "Views/Uninstaller/Core/UninstallEngine.hpp"
#include "Views/Uninstaller/Core/UninstallPanelSession.hpp"

namespace tilio {

class Scheduler;
class TilioPrivilegedHelperClient;

// The uninstall flow of the launch panel, without the views: the open session
// and its phases, the poof waiting to play and the grid's compaction request.
// Main thread only; the helper query and the engine run off it.
//
// Outcomes are tagged with the session that asked for them. The planning
// outcome and a retry's change the popover only while that session is open.
// An uninstall that left data behind always opens its result popover; one that
// failed while another application's popover is open opens a failure popover
// of its own; a clean one for a session no longer shown leaves the screen
// alone, but still takes the item's record out of the layout. So does the end of this controller (the
// panel was released) while a poof is pending, and an uninstall that ends
// after it: the record never outlives its application.
class UninstallSessionController {
public:
    struct Services {
        Scheduler& scheduler;
        std::shared_ptr<UninstallEngine> engine;
        std::shared_ptr<TilioPrivilegedHelperClient> helper;  // none: never ready
        std::function<bool()> detectFullDiskAccess;
    };

    // What the panel does for the flow. All optional.
    struct Host {
        // Takes the item's record out of the layout and saves at once; must
        // stay callable after the panel is gone (it reaches the store only).
        std::function<PageMutationResult(const LaunchItem&)> removeRecord;
        // The panel's share of a record removal: page indexes, open folder, keyboard selection.
        std::function<void(const PageMutationResult&)> didRemoveRecord;
        std::function<void()> resetDragStates;
        std::function<void()> focusSearchField;
        std::function<void(bool)> onModalInteractionChanged;
        std::function<void()> onRestoreFocusAfterModalInteraction;
        std::function<void()> onOpenUninstallerSettings;
        // None when the panel has no size.
        std::function<std::optional<UninstallCompletionAnimation>(const LaunchItem&)> makeCompletionAnimation;
        // Any state below changed.
        std::function<void()> onChange;
    };

    static constexpr double compactionRequestLifetime = 1.0;

    UninstallSessionController(Services services, Host host, bool hasFullDiskAccess);
    ~UninstallSessionController();
    UninstallSessionController(const UninstallSessionController&) = delete;
    UninstallSessionController& operator=(const UninstallSessionController&) = delete;

    const std::optional<UninstallPanelSession>& session() const { return session_; }
    const std::optional<UninstallCompletionAnimation>& completionAnimation() const { return completionAnimation_; }
    const std::optional<GridCompactionAnimationRequest>& compactionRequest() const { return compactionRequest_; }
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    // The tile kept invisible while its poof is pending.
    std::optional<Uuid> poofingItemID() const;

    // A tile menu's "Uninstall": folders and other kinds are ignored.
    void confirmUninstall(const LaunchItem& item);
    void setUninstallSession(std::optional<UninstallPanelSession> session);

    // The popovers' actions. `done` runs once the step has ended (true).
    void cancel();
    void performInlineUninstall(const LaunchItem& item, const ApplicationUninstallPlan& plan,
                                std::function<void(bool)> done = {});
    void retryFailedUninstallDataRemovals(const ApplicationUninstallResult& result,
                                          std::function<void(bool)> done = {});
    void openAppDataPrivacySettings();
    void openUninstallerSettings();

    // Escape: closes an open session and focuses the search field; false when none was open.
    bool handleEscape();
    void applicationDidBecomeActive();
    // The poof view's completion for the poof with this id.
    void finishUninstallAfterPoof(const Uuid& animationID);

    static bool isHelperVersionReady(const std::string& installedVersion);

private:
    struct Alive {};
    using Tag = std::optional<Uuid>;

    void runUninstallPlanning(Uuid sessionID, LaunchItem item);
    void finishPlanning(Uuid sessionID, LaunchItem item, bool helperReady);
    void finishUninstall(Tag tag, const LaunchItem& item, std::optional<UninstallCompletionAnimation> poof,
                         UninstallEngine::UninstallOutcome outcome);
    // True when an outcome for `tag` may change what is on screen.
    bool isCurrent(const Tag& tag, bool noneIsCurrent) const;
    void removeRecord(const LaunchItem& item, const char* logLine);
    void setPhase(UninstallPanelSession::Phase phase);
    void changed();

    Services services_;
    Host host_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    std::optional<UninstallPanelSession> session_;
    std::optional<UninstallCompletionAnimation> completionAnimation_;
    std::optional<GridCompactionAnimationRequest> compactionRequest_;
    bool hasFullDiskAccess_;
    std::optional<Uuid> retryingSessionID_;
};

}  // namespace tilio
