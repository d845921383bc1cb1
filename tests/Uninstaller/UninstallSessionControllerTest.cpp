/*
 * Exercises the uninstall popover controller against test doubles: a manual scheduler whose
 * background work and clock the test drives, an engine that holds each planning, uninstall and
 * retry callback until the test answers it, a helper reporting a chosen version, and a host whose
 * callbacks only count or record what they are asked. Flow wires these into one controller. Each
 * test walks the controller through confirm, planning, uninstall, poof and compaction, then checks
 * the session phase and the recorded host calls. Several tests deliver an answer late, after its
 * session was replaced or the controller destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Uninstaller/UninstallDoubles.hpp"
#include "Views/Uninstaller/Core/UninstallSessionController.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

using Session = UninstallPanelSession;

LaunchItem application(const std::string& name, const std::string& path = "") {
    LaunchItem item;
    item.id = Uuid::random();
    item.kind = LaunchItemKind::application;
    item.displayName = name;
    item.sourcePath = path.empty() ? "/home/u/Applications/" + name + ".app" : path;
    item.url = "file://" + item.sourcePath;
    item.bundleIdentifier = "com.example." + name;
    return item;
}

// The plan carries the bundle identifier, the app location, 4000 bytes for the app and a single
// cache directory of 2000 bytes as its only data target; bundleIdentifier must be set, as
// application() does.
ApplicationUninstallPlan planFor(const LaunchItem& item) {
    return {*item.bundleIdentifier, item.sourcePath, 4000, {{"/home/u/Library/Caches/" + *item.bundleIdentifier, 2000}}};
}

// Mirrors a plan into a result moved to a fixed trash path; with a failure the single data target
// is reported under failedDataRemovals instead of removedDataTargets.
ApplicationUninstallResult resultFor(const ApplicationUninstallPlan& plan, bool withFailure) {
    ApplicationUninstallResult result{plan.bundleIdentifier, plan.appURL, plan.appByteCount, "/trash/x.app", {}, {}};
    // Index 0 exists because planFor always adds exactly one data target.
    if (withFailure) result.failedDataRemovals.push_back({plan.dataTargets[0], "Permission denied"});
    else result.removedDataTargets = plan.dataTargets;
    return result;
}

// The flow over a held engine, a helper of a given version and a panel that records what it is asked.
struct Flow {
    // The defaults give the plain path: a helper at 1.1, Full Disk Access granted and a 1600-wide
    // panel, so a completion animation can be made.
    explicit Flow(std::optional<std::string> helperVersion = "1.1", bool fullDiskAccess = true, double panelWidth = 1600)
        : helper(std::make_shared<VersionHelper>(std::move(helperVersion))), fda(fullDiskAccess), width(panelWidth) {
        make();
    }

    // The host callbacks capture this, so they read fda and width when called, not when the
    // controller is built; tests change fda later and the next probe sees it.
    void make() {
        UninstallSessionController::Host host;
        // Records only the display name and reports no page change, so panelRepairs counts how
        // often the controller passes that result on to didRemoveRecord.
        host.removeRecord = [this](const LaunchItem& item) {
            removedRecords.push_back(item.displayName);
            return PageMutationResult::none();
        };
        host.didRemoveRecord = [this](const PageMutationResult&) { ++panelRepairs; };
        host.resetDragStates = [this] { ++dragResets; };
        host.focusSearchField = [this] { ++searchFocuses; };
        host.onModalInteractionChanged = [this](bool modal) { modalCalls.push_back(modal); };
        host.onRestoreFocusAfterModalInteraction = [this] { ++focusRestores; };
        host.onOpenUninstallerSettings = [this] { ++settingsOpened; };
        // A width of zero or less yields no animation, so the controller removes the record at
        // once instead of waiting for a poof to finish.
        host.makeCompletionAnimation = [this](const LaunchItem& item) -> std::optional<UninstallCompletionAnimation> {
            if (width <= 0) return std::nullopt;
            // Each call gets a new random id, which lets finishUninstallAfterPoof tell this poof
            // from any other.
            return UninstallCompletionAnimation{Uuid::random(), item, {}, {100, 100}, {width, 1000}, 96};
        };
        // The Full Disk Access probe is a lambda reading fda on every call rather than a fixed
        // value.
        controller = std::make_unique<UninstallSessionController>(
            UninstallSessionController::Services{scheduler, engine, helper, [this] { return fda; }}, std::move(host),
            true);
    }

    // Starts an uninstall and lets the helper query and the planning run.
    void start(const LaunchItem& item) {
        // confirmUninstall only enters Planning; the helper query and the access probe are queued,
        // so the engine sees no planning request until the scheduler runs.
        controller->confirmUninstall(item);
        scheduler.runUntilIdle();
    }
    // Dereferences the optional session, so call it only once a session is known to exist.
    const Session::Phase& phase() const { return controller->session()->phase; }
    template <typename P>
    bool in() const {
        // Checks for a session first, so it yields false with no session rather than reading an
        // empty optional.
        return controller->session() && std::holds_alternative<P>(phase());
    }
    // Plans `item`, answers the plan, confirms and waits in the uninstalling phase.
    ApplicationUninstallPlan confirmed(const LaunchItem& item, std::vector<bool>* doneValues = nullptr) {
        start(item);
        const auto plan = planFor(item);
        // Answers the newest planning request; back() rather than index 0, because earlier
        // sessions may have left requests in the list.
        engine->plans.back()(plan);
        // The done value is kept only when the caller passed a vector; the engine's uninstall
        // callback stays held in engine->uninstalls for the test to answer.
        controller->performInlineUninstall(item, plan, [doneValues](bool value) {
            if (doneValues) doneValues->push_back(value);
        });
        return plan;
    }

    ManualScheduler scheduler;
    std::shared_ptr<HeldUninstallEngine> engine = std::make_shared<HeldUninstallEngine>();
    std::shared_ptr<VersionHelper> helper;
    bool fda;
    double width;
    std::unique_ptr<UninstallSessionController> controller;
    std::vector<std::string> removedRecords;
    // Each modal change in order, e.g. {true, false} for a popover opened and then closed.
    std::vector<bool> modalCalls;
    int panelRepairs = 0, dragResets = 0, searchFocuses = 0, focusRestores = 0, settingsOpened = 0;
};

// Planning: what the helper and the Full Disk Access probe decide.
TEST(UninstallSessionPlanning, PrerequisitesDecideThePhase) {
    struct Case {
        const char* name;
        std::optional<std::string> helperVersion;
        bool fullDiskAccess;
        std::optional<Session::SetupRequired> expectedSetup;  // none: the plan is asked for
    };
    // Versions compare by numeric component, not as text: "1.10" passes though it sorts before
    // "1.2" as a string, and "1.0" falls short while "1.1" passes. As the cases show, the first
    // SetupRequired flag marks missing Full Disk Access and the second a missing or too old
    // helper.
    const std::vector<Case> cases = {
        {"helper 1.1", "1.1", true, std::nullopt},
        {"helper 1.10", "1.10", true, std::nullopt},
        {"helper 1.2", "1.2", true, std::nullopt},
        {"helper 2", "2", true, std::nullopt},
        {"helper 1.0", "1.0", true, Session::SetupRequired{false, true}},
        {"no helper", std::nullopt, true, Session::SetupRequired{false, true}},
        {"no Full Disk Access", "1.1", false, Session::SetupRequired{true, false}},
        {"neither", std::nullopt, false, Session::SetupRequired{true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow(c.helperVersion, c.fullDiskAccess);
        const auto item = application("Editor");
        flow.controller->confirmUninstall(item);
        // The popover goes modal and drag states reset synchronously, before any queued work runs.
        ASSERT_TRUE(flow.in<Session::Planning>());
        EXPECT_EQ(flow.modalCalls, std::vector<bool>{true});
        EXPECT_EQ(flow.dragResets, 1);
        flow.scheduler.runUntilIdle();
        EXPECT_EQ(flow.helper->versionQueries, 1);
        EXPECT_EQ(flow.controller->hasFullDiskAccess(), c.fullDiskAccess);
        if (c.expectedSetup) {
            ASSERT_TRUE(flow.in<Session::SetupRequired>());
            // phasesEqual is used rather than ==, since it compares phases alone without a whole
            // session.
            EXPECT_TRUE(Session::phasesEqual(flow.phase(), *c.expectedSetup));
            // A setup requirement means the engine is never asked to plan.
            EXPECT_TRUE(flow.engine->plans.empty());
        } else {
            ASSERT_EQ(flow.engine->plans.size(), 1u);
            // Answering the held planning callback with a plan moves the session to Confirming.
            flow.engine->plans[0](planFor(item));
            ASSERT_TRUE(flow.in<Session::Confirming>());
            EXPECT_TRUE(Session::phasesEqual(flow.phase(), Session::Confirming{planFor(item)}));
        }
    }
}

TEST(UninstallSessionPlanning, AFailedPlanShowsTheEnginesText) {
    Flow flow;
    const auto item = application("Editor");
    flow.start(item);
    // Answering with an error instead of a plan fails the session with that error's description as
    // its message.
    flow.engine->plans[0](ApplicationUninstallError::missingBundleIdentifier());
    ASSERT_TRUE(flow.in<Session::Failed>());
    EXPECT_EQ(std::get<Session::Failed>(flow.phase()).message,
              ApplicationUninstallError::missingBundleIdentifier().errorDescription());
}

TEST(UninstallSessionPlanning, FoldersAreIgnoredAndProtectedAppsFailWithoutPlanning) {
    Flow flow;
    LaunchItem folder = application("Games");
    folder.kind = LaunchItemKind::folder;
    flow.controller->confirmUninstall(folder);
    // A folder opens no session and starts no modal interaction.
    EXPECT_FALSE(flow.controller->session());
    EXPECT_TRUE(flow.modalCalls.empty());

    LaunchItem system = application("Chess", "/System/Applications/Chess.app");
    system.customDisplayName = "My Chess";
    flow.controller->confirmUninstall(system);
    ASSERT_TRUE(flow.in<Session::Failed>());
    // The message uses customDisplayName, not displayName.
    EXPECT_EQ(std::get<Session::Failed>(flow.phase()).message,
              "My Chess is a protected macOS system app and cannot be moved to Trash by Tilio.");
    // A protected app fails synchronously: nothing is queued, drags are not reset, and no helper
    // query happens even after the scheduler runs.
    EXPECT_EQ(flow.scheduler.pendingBackgroundTasks(), 0u);
    EXPECT_EQ(flow.dragResets, 0);
    flow.scheduler.runUntilIdle();
    EXPECT_EQ(flow.helper->versionQueries, 0);
}

// "The popover came back after I closed it" / "the second app's popover showed the first app's plan".
TEST(UninstallSessionPlanning, AnOutcomeReachesOnlyTheSessionThatAskedForIt) {
    Flow flow("1.1", true);
    const auto first = application("First"), second = application("Second");
    flow.controller->confirmUninstall(first);
    // Flipping the probe before cancelling shows the access refresh still runs for the cancelled
    // session.
    flow.fda = false;
    flow.controller->cancel();
    flow.scheduler.runUntilIdle();
    EXPECT_FALSE(flow.controller->session());
    EXPECT_FALSE(flow.controller->hasFullDiskAccess());  // refreshed all the same

    flow.fda = true;
    flow.start(first);
    flow.controller->confirmUninstall(second);
    flow.engine->plans[0](planFor(first));  // the first session's plan arrives late
    // The late plan is dropped: the open second session stays in Planning.
    ASSERT_TRUE(flow.in<Session::Planning>());
    EXPECT_EQ(flow.controller->session()->item.id, second.id);
    flow.scheduler.runUntilIdle();
    // Index 1 is the second session's request; index 0 was already answered late.
    flow.engine->plans[1](planFor(second));
    EXPECT_TRUE(Session::phasesEqual(flow.phase(), Session::Confirming{planFor(second)}));
}

TEST(UninstallSessionConfirm, SuccessPlaysThePoofThenRemovesTheRecordAndAsksForCompaction) {
    Flow flow;
    const auto item = application("Editor");
    std::vector<bool> done;
    const auto plan = flow.confirmed(item, &done);
    ASSERT_TRUE(flow.in<Session::Uninstalling>());
    EXPECT_TRUE(Session::phasesEqual(flow.phase(), Session::Uninstalling{plan}));

    // A clean result closes the popover, ends the modal interaction, restores focus and reports
    // true, while the record stays until the poof finishes.
    flow.engine->uninstalls[0](resultFor(plan, false));
    EXPECT_FALSE(flow.controller->session());
    EXPECT_EQ(flow.modalCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(flow.focusRestores, 1);
    EXPECT_EQ(done, std::vector<bool>{true});
    ASSERT_TRUE(flow.controller->completionAnimation());
    EXPECT_EQ(flow.controller->poofingItemID(), item.id);
    EXPECT_TRUE(flow.removedRecords.empty());  // the tile stays, hidden, until the poof ends

    flow.controller->finishUninstallAfterPoof(Uuid::random());  // not this poof
    EXPECT_TRUE(flow.removedRecords.empty());

    const Uuid poofID = flow.controller->completionAnimation()->id;
    flow.controller->finishUninstallAfterPoof(poofID);
    // Finishing the same poof twice removes the record and repairs the panel only once.
    flow.controller->finishUninstallAfterPoof(poofID);
    EXPECT_EQ(flow.removedRecords, std::vector<std::string>{"Editor"});
    EXPECT_EQ(flow.panelRepairs, 1);
    EXPECT_EQ(flow.searchFocuses, 1);
    EXPECT_FALSE(flow.controller->completionAnimation());
    ASSERT_TRUE(flow.controller->compactionRequest());
    EXPECT_EQ(flow.controller->compactionRequest()->removedItemID, item.id);

    // The compaction request clears one second after it was made: still present at 0.99, gone by
    // 1.01.
    flow.scheduler.advance(0.99);
    EXPECT_TRUE(flow.controller->compactionRequest());
    flow.scheduler.advance(0.02);
    EXPECT_FALSE(flow.controller->compactionRequest());
}

// A's request is made at 0 and its clear is due at 1; B's request is made at 0.5 and due at 1.5.
// Advancing to 1.1 fires A's clear, which must leave B's request alone; at 1.6 B's clear fires.
TEST(UninstallSessionConfirm, ALaterCompactionRequestOutlivesTheEarliersClear) {
    Flow flow;
    const auto a = application("A"), b = application("B");
    auto planA = flow.confirmed(a);
    flow.engine->uninstalls[0](resultFor(planA, false));
    flow.controller->finishUninstallAfterPoof(flow.controller->completionAnimation()->id);
    flow.scheduler.advance(0.5);
    auto planB = flow.confirmed(b);
    flow.engine->uninstalls[1](resultFor(planB, false));
    flow.controller->finishUninstallAfterPoof(flow.controller->completionAnimation()->id);
    const auto second = *flow.controller->compactionRequest();
    flow.scheduler.advance(0.6);  // the first request's clear is due
    EXPECT_EQ(flow.controller->compactionRequest(), second);
    flow.scheduler.advance(0.5);
    EXPECT_FALSE(flow.controller->compactionRequest());
}

TEST(UninstallSessionConfirm, WithoutAPanelSizeTheRecordGoesAtOnce) {
    // A zero panel width means no completion animation can be made.
    Flow flow("1.1", true, 0);
    const auto item = application("Editor");
    auto plan = flow.confirmed(item);
    flow.engine->uninstalls[0](resultFor(plan, false));
    EXPECT_FALSE(flow.controller->completionAnimation());
    EXPECT_EQ(flow.removedRecords, std::vector<std::string>{"Editor"});
}

TEST(UninstallSessionConfirm, FailuresOpenAResultSessionThatARetryUpdatesInPlace) {
    Flow flow;
    const auto item = application("Editor");
    auto plan = flow.confirmed(item);
    const Uuid confirmingID = flow.controller->session()->id;
    // A result with failures replaces the uninstalling popover with a new result session and
    // removes the record at once, with no poof.
    flow.engine->uninstalls[0](resultFor(plan, true));
    ASSERT_TRUE(flow.in<Session::Completed>());
    EXPECT_NE(flow.controller->session()->id, confirmingID);  // a new popover
    EXPECT_EQ(flow.removedRecords, std::vector<std::string>{"Editor"});
    EXPECT_FALSE(flow.controller->completionAnimation());

    const Uuid resultID = flow.controller->session()->id;
    std::vector<bool> done;
    const auto failed = std::get<Session::Completed>(flow.phase()).result;
    flow.controller->retryFailedUninstallDataRemovals(failed, [&](bool v) { done.push_back(v); });
    flow.controller->retryFailedUninstallDataRemovals(failed, [&](bool v) { done.push_back(v); });
    ASSERT_EQ(flow.engine->retries.size(), 1u);  // the second press is not taken
    // The refused second press reports false at once; the first press reports only when the engine
    // answers.
    EXPECT_EQ(done, std::vector<bool>{false});
    flow.engine->retries[0](resultFor(plan, false));
    EXPECT_EQ(done, (std::vector<bool>{false, true}));
    // The retry result updates the same result session rather than opening a new one.
    EXPECT_EQ(flow.controller->session()->id, resultID);
    EXPECT_TRUE(std::get<Session::Completed>(flow.phase()).result.failedDataRemovals.empty());

    // Another retry may follow the first.
    flow.controller->retryFailedUninstallDataRemovals(failed);
    EXPECT_EQ(flow.engine->retries.size(), 2u);
}

TEST(UninstallSessionConfirm, AThrowingEngineFailsTheSessionAndKeepsTheRecord) {
    Flow flow;
    const auto item = application("Editor");
    auto plan = flow.confirmed(item);
    // An error from the engine fails the session, and the record stays because nothing was moved.
    flow.engine->uninstalls[0](ApplicationUninstallError::trashTimedOut(plan.appURL));
    ASSERT_TRUE(flow.in<Session::Failed>());
    EXPECT_EQ(std::get<Session::Failed>(flow.phase()).message,
              ApplicationUninstallError::trashTimedOut(plan.appURL).errorDescription());
    EXPECT_TRUE(flow.removedRecords.empty());
}

TEST(UninstallSessionConfirm, ConfirmingTwiceRunsTheEngineOnce) {
    Flow flow;
    const auto item = application("Editor");
    std::vector<bool> done;
    auto plan = flow.confirmed(item, &done);
    flow.controller->performInlineUninstall(item, plan, [&](bool v) { done.push_back(v); });
    EXPECT_EQ(flow.engine->uninstalls.size(), 1u);
    // The second confirm reports false at once and never reaches the engine.
    EXPECT_EQ(done, std::vector<bool>{false});
}

// A finished uninstall whose popover was replaced by another's: a clean one
// leaves the other as it is; failures and errors are still shown ("the first
// uninstall's failures were never reported").
TEST(UninstallSessionConfirm, AnOutcomeForAReplacedPopoverIsShownUnlessItIsClean) {
    enum class Outcome { success, failures, error };
    for (auto outcome : {Outcome::success, Outcome::failures, Outcome::error}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        Flow flow;
        const auto first = application("First"), second = application("Second");
        auto plan = flow.confirmed(first);
        // Cancelling leaves the engine's uninstall of the first app running.
        flow.controller->cancel();
        flow.start(second);  // planning the second application
        // Snapshots of the second app's session and modal history, to show a clean outcome changes
        // neither.
        const auto open = *flow.controller->session();
        const auto modal = flow.modalCalls;
        if (outcome == Outcome::error) flow.engine->uninstalls[0](ApplicationUninstallError::trashTimedOut(plan.appURL));
        else flow.engine->uninstalls[0](resultFor(plan, outcome == Outcome::failures));
        ASSERT_TRUE(flow.controller->session());
        EXPECT_FALSE(flow.controller->completionAnimation());
        EXPECT_EQ(flow.focusRestores, 0);
        // Only an error keeps the record; a result removes it whether or not it has failures.
        const auto expected = outcome == Outcome::error ? std::vector<std::string>{} : std::vector<std::string>{"First"};
        EXPECT_EQ(flow.removedRecords, expected);
        if (outcome == Outcome::success) {
            EXPECT_EQ(*flow.controller->session(), open);
            EXPECT_EQ(flow.modalCalls, modal);
            continue;
        }
        // Failures or an error open a fresh session for the first app in place of the second app's
        // popover.
        EXPECT_EQ(flow.controller->session()->item.id, first.id);
        EXPECT_NE(flow.controller->session()->id, open.id);
        const Session::Phase shown =
            outcome == Outcome::failures
                ? Session::Phase(Session::Completed{resultFor(plan, true)})
                : Session::Phase(Session::Failed{ApplicationUninstallError::trashTimedOut(plan.appURL).errorDescription()});
        EXPECT_TRUE(Session::phasesEqual(flow.phase(), shown));
    }
}

// The panel is raised only when no popover stays: raising it hid the result popover behind it.
TEST(UninstallSessionConfirm, ThePanelIsRaisedOnlyWhenThePopoverCloses) {
    enum class Outcome { success, failures, error, retry };
    struct Case {
        Outcome outcome;
        int restores;
    } cases[] = {{Outcome::success, 1}, {Outcome::failures, 0}, {Outcome::error, 0}, {Outcome::retry, 0}};
    // Focus is restored only in the success case, where no popover remains; a retry that still
    // fails keeps the result popover.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        Flow flow;
        const auto item = application("Editor");
        auto plan = flow.confirmed(item);
        if (c.outcome == Outcome::error) flow.engine->uninstalls[0](ApplicationUninstallError::trashTimedOut(plan.appURL));
        else flow.engine->uninstalls[0](resultFor(plan, c.outcome != Outcome::success));
        if (c.outcome == Outcome::retry) {
            flow.controller->retryFailedUninstallDataRemovals(std::get<Session::Completed>(flow.phase()).result);
            flow.engine->retries[0](resultFor(plan, true));
        }
        EXPECT_EQ(flow.controller->session().has_value(), c.outcome != Outcome::success);
        EXPECT_EQ(flow.focusRestores, c.restores);
    }
}

TEST(UninstallSessionConfirm, AnOutcomeAfterThePopoverWasClosedStillShows) {
    Flow flow;
    const auto item = application("Editor");
    auto plan = flow.confirmed(item);
    // Escape closes the popover and focuses the search field while the engine still runs.
    flow.controller->handleEscape();
    EXPECT_FALSE(flow.controller->session());
    EXPECT_EQ(flow.searchFocuses, 1);
    // A result with failures reopens a result session even though the popover was closed.
    flow.engine->uninstalls[0](resultFor(plan, true));
    EXPECT_TRUE(flow.in<Session::Completed>());
    EXPECT_EQ(flow.removedRecords, std::vector<std::string>{"Editor"});
}

TEST(UninstallSessionConfirm, AStaleRetryDoesNotTouchTheOpenSession) {
    Flow flow;
    const auto item = application("Editor"), other = application("Other");
    auto plan = flow.confirmed(item);
    flow.engine->uninstalls[0](resultFor(plan, true));
    flow.controller->retryFailedUninstallDataRemovals(resultFor(plan, true));
    flow.start(other);
    // This retry answer belongs to the earlier result session, so the open session for the other
    // app must stay unchanged.
    flow.engine->retries[0](resultFor(plan, false));
    EXPECT_TRUE(flow.in<Session::Planning>());
    EXPECT_EQ(flow.controller->session()->item.id, other.id);
}

// "The app was gone but its tile came back the next time the panel opened."
TEST(UninstallSessionRelease, TheRecordLeavesTheLayoutWhenThePanelGoesFirst) {
    {
        SCOPED_TRACE("panel released while the poof waits");
        Flow flow;
        auto plan = flow.confirmed(application("Editor"));
        flow.engine->uninstalls[0](resultFor(plan, false));
        ASSERT_TRUE(flow.controller->completionAnimation());
        // Destroying the controller with a poof pending defers the record removal to a queued
        // task, run below.
        flow.controller.reset();
        EXPECT_TRUE(flow.removedRecords.empty());  // not while the panel's views are being torn down
        flow.scheduler.runUntilIdle();
        EXPECT_EQ(flow.removedRecords, std::vector<std::string>{"Editor"});
        // No panel repair follows, since the panel that would be repaired is gone.
        EXPECT_EQ(flow.panelRepairs, 0);
    }
    {
        SCOPED_TRACE("panel released while the engine runs");
        Flow flow;
        auto plan = flow.confirmed(application("Editor"));
        flow.controller.reset();
        // An engine answer after the controller is gone still removes the record, synchronously.
        flow.engine->uninstalls[0](resultFor(plan, false));
        EXPECT_EQ(flow.removedRecords, std::vector<std::string>{"Editor"});
    }
    {
        SCOPED_TRACE("panel released, then the engine fails");
        Flow flow;
        auto plan = flow.confirmed(application("Editor"));
        flow.controller.reset();
        // An error after the controller is gone removes nothing.
        flow.engine->uninstalls[0](ApplicationUninstallError::trashTimedOut(plan.appURL));
        EXPECT_TRUE(flow.removedRecords.empty());
    }
}

TEST(UninstallSessionActions, SettingsPrivacyAndActivation) {
    // Helper 1.0 is too old, so the session stops in SetupRequired.
    Flow flow("1.0");
    flow.start(application("Editor"));
    ASSERT_TRUE(flow.in<Session::SetupRequired>());
    // Opening the settings closes the session and ends the modal interaction.
    flow.controller->openUninstallerSettings();
    EXPECT_FALSE(flow.controller->session());
    EXPECT_EQ(flow.settingsOpened, 1);
    EXPECT_EQ(flow.modalCalls, (std::vector<bool>{true, false}));
    // "Open Full Disk Access" did nothing here: it shows the uninstaller settings too.
    flow.start(application("Other"));
    // The privacy action also opens the uninstaller settings and closes the session.
    flow.controller->openAppDataPrivacySettings();
    EXPECT_FALSE(flow.controller->session());
    EXPECT_EQ(flow.settingsOpened, 2);
    // handleEscape reports false when there is no session to close.
    EXPECT_FALSE(flow.controller->handleEscape());

    flow.fda = false;
    // Becoming active re-runs the access probe, which now reads false.
    flow.controller->applicationDidBecomeActive();
    EXPECT_FALSE(flow.controller->hasFullDiskAccess());
}

TEST(UninstallPanelSessionEquality, ComparesIdsItemIdsAndPhasesButNotFailureTexts) {
    const auto item = application("Editor");
    auto plan = planFor(item);
    Session a{Uuid::random(), item, Session::Completed{resultFor(plan, true)}};
    Session b = a;
    std::get<Session::Completed>(b.phase).result.failedDataRemovals[0].errorDescription = "Other text";
    b.item.displayName = "Renamed";
    // Equality ignores failure description texts and the item's display name.
    EXPECT_EQ(a, b);
    b.phase = Session::Completed{resultFor(plan, false)};
    // A result whose failure list differs in length makes the sessions unequal.
    EXPECT_NE(a, b);
    EXPECT_FALSE(Session::phasesEqual(Session::Confirming{plan}, Session::Uninstalling{plan}));
    EXPECT_FALSE(Session::phasesEqual(Session::SetupRequired{true, false}, Session::SetupRequired{false, true}));
    EXPECT_TRUE(Session::phasesEqual(Session::Planning{}, Session::Planning{}));
    Session c = a;
    c.id = Uuid::random();
    // A different session id alone makes the sessions unequal.
    EXPECT_NE(a, c);
}

}  // namespace
