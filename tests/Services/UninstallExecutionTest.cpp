/*
 * Drives ApplicationUninstaller against a scenario built by UninstallFixture. A plan is made from
 * the fixture's item, uninstall is started with a completion callback, and the ManualScheduler is
 * run until idle so the asynchronous work finishes inside the test. The app bundle goes first to
 * the home Trash; when that is refused it goes through the fixture helper client, whose recorded
 * move and remove calls the tests inspect. Data targets are then deleted directly, and those that
 * resist are passed to the helper, with each failure keeping a reason. Further tests cover
 * interface-language texts, a Trash move that outlives its time limit, retrying failed removals
 * and refusing anything that is not an application bundle.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Files/HomeTrash.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/ApplicationUninstaller.hpp"
#include "Support/TilioL10n.hpp"
#include "fixtures/UninstallFixture.hpp"
#include "fixtures/UninstallFixtureHelperClient.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixture;
using tilio::fixtures::UninstallFixtureFolder;
using tilio::fixtures::UninstallFixtureHelperClient;
using tilio::fixtures::UninstallFixtureUndeletable;
namespace fs = std::filesystem;

namespace {

// Reason expected when no helper can be used, either because it reports not installed or because
// no client was given; it is also a key in the language test's table.
const std::string helperMissing =
    "Install Tilio Helper in Settings > Uninstaller to remove apps that require administrator permission.";

// Uses symlink_status, so a link counts as present by itself even when its target is gone, and
// links are never followed.
bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// Each test gets a fresh fixture: the scenario, a manual scheduler, and a helper client whose
// trash lives under the fixture root at helper-trash, apart from the home Trash at localTrash.
class UninstallExecutionTest : public ::testing::Test {
protected:
    UninstallFixture fixture;
    UninstallFixture::Scenario scenario = fixture.buildAcmeEditor();
    ManualScheduler scheduler;
    std::shared_ptr<UninstallFixtureHelperClient> helper =
        std::make_shared<UninstallFixtureHelperClient>(fixture.root() / "helper-trash");
    fs::path localTrash = fixture.home() / ".local/share/Trash";

    // Passes the helper client, the fixture home and the manual scheduler; tests change single
    // fields of the returned options before building an uninstaller.
    ApplicationUninstallerOptions options() {
        return {.helperClient = helper, .home = fixture.home(), .scheduler = &scheduler};
    }
    ApplicationUninstallPlan plan(const ApplicationUninstaller& uninstaller) {
        // Builds the plan synchronously from the scenario's item and expects planning to succeed.
        auto outcome = uninstaller.makePlanNow(scenario.item);
        EXPECT_TRUE(outcome);
        return outcome.value();
    }
    ApplicationUninstaller::UninstallOutcome run(const ApplicationUninstaller& uninstaller,
                                                 const ApplicationUninstallPlan& plan) {
        std::optional<ApplicationUninstaller::UninstallOutcome> outcome;
        // The callback only runs when the scheduler processes queued work, so runUntilIdle must
        // follow uninstall. If no outcome arrives, an unsupportedItem error is returned so the
        // caller's checks fail instead of reading an empty optional.
        uninstaller.uninstall(plan, [&](auto result) { outcome = std::move(result); });
        scheduler.runUntilIdle();
        EXPECT_TRUE(outcome) << "the uninstall never finished";
        return outcome ? std::move(*outcome) : ApplicationUninstaller::UninstallOutcome(ApplicationUninstallError::unsupportedItem());
    }
    void refuseTheTrash() {
        // A file where the Trash folder belongs: the home Trash cannot take anything.
        UninstallFixtureFolder::writeFile(localTrash, "not a folder");
    }
    void expectDataInPlace(const ApplicationUninstallPlan& plan) {
        // Used after a failed uninstall: every planned data target must still exist.
        for (const auto& target : plan.dataTargets) EXPECT_TRUE(present(target.url)) << target.url;
    }
};

TEST_F(UninstallExecutionTest, CleanUninstallTrashesTheAppAndDeletesOnlyItsData) {
    // A link planted in a data folder, pointing out of the home: only the link may go.
    UninstallFixtureFolder::writeFile(fixture.root() / "outside/precious", "keep");
    UninstallFixtureFolder::makeLink(fixture.library() / "Caches/com.acme.editor/escape", fixture.root() / "outside");
    UninstallFixtureFolder::makeLink(fixture.library() / "Caches/com.acme.editor/escape-file",
                                     fixture.root() / "outside/precious");
    ApplicationUninstaller uninstaller(options());
    auto thePlan = plan(uninstaller);

    auto outcome = run(uninstaller, thePlan);

    ASSERT_TRUE(outcome) << outcome.error().errorDescription();
    const auto& result = outcome.value();
    // The bundle is moved into the home Trash's files folder and a matching .trashinfo record is
    // written under info, the freedesktop Trash layout.
    EXPECT_EQ(result.trashedAppURL, localTrash / "files/Acme Editor.app");
    EXPECT_TRUE(present(localTrash / "files/Acme Editor.app/Contents/Info.plist"));
    EXPECT_TRUE(present(localTrash / "info/Acme Editor.app.trashinfo"));
    EXPECT_FALSE(present(scenario.app));
    // Every planned data target was removed, in plan order, and the app's byte count is carried
    // from the plan into the result.
    EXPECT_EQ(result.removedDataTargets, thePlan.dataTargets);
    EXPECT_TRUE(result.failedDataRemovals.empty());
    EXPECT_EQ(result.bundleIdentifier, "com.acme.editor");
    EXPECT_EQ(result.appByteCount, thePlan.appByteCount);
    for (const auto& target : thePlan.dataTargets) EXPECT_FALSE(present(target.url)) << target.url;
    for (const auto& foreign : scenario.foreign) EXPECT_TRUE(present(fixture.home() / foreign)) << foreign;
    // Removing the cache folder must delete the two links themselves, never the folder and file
    // they point to outside the home.
    EXPECT_TRUE(present(fixture.root() / "outside/precious"));
    // The helper is only a fallback: a successful local run calls it for neither the move nor the
    // removals.
    EXPECT_TRUE(helper->moveCalls().empty());
    EXPECT_TRUE(helper->removeCalls().empty());
}

TEST_F(UninstallExecutionTest, ARefusedTrashMoveGoesToTheHelper) {
    refuseTheTrash();
    ApplicationUninstaller uninstaller(options());
    auto thePlan = plan(uninstaller);

    auto outcome = run(uninstaller, thePlan);

    ASSERT_TRUE(outcome) << outcome.error().errorDescription();
    // With the home Trash blocked by a file, the helper receives exactly one move call, for the
    // app path. The result points at the bundle in the helper's trash, and data removal still
    // covers every target.
    EXPECT_EQ(helper->moveCalls(), std::vector<std::string>{scenario.app.string()});
    EXPECT_EQ(outcome->trashedAppURL, fixture.root() / "helper-trash/Acme Editor.app");
    EXPECT_TRUE(present(fixture.root() / "helper-trash/Acme Editor.app"));
    EXPECT_EQ(outcome->removedDataTargets.size(), thePlan.dataTargets.size());
}

// Only a helper that cannot be reached is to be installed; one that answered
// says why ("install the helper" was shown while it ran).
TEST_F(UninstallExecutionTest, WithoutAHelperMoveTheUninstallFailsSayingWhyAndEveryDataItemStays) {
    refuseTheTrash();
    const std::string refusal = "The app is not inside an allowed Applications folder.";
    struct Case {
        const char* helper;
        bool clientMissing;
        bool installed;
        std::optional<std::string> refuses;
        std::string reason;
    } cases[] = {
        {"not installed", false, false, std::nullopt, helperMissing},
        {"no client", true, true, std::nullopt, helperMissing},
        {"answered with a refusal", false, true, refusal, refusal},
    };
    // Three helper states: reported as not installed, no client at all, and installed but refusing
    // with its own message. Only the first two give the install-the-helper text; the third passes
    // the helper's refusal through. In each, the kind is trashFailed, the description puts the
    // bundle name before the reason, and neither the app nor any data item is touched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        helper->installed = c.installed;
        helper->refuseMoves = c.refuses;
        auto opts = options();
        // Resetting the shared pointer leaves the uninstaller with no helper client, which must
        // read the same as an uninstalled helper.
        if (c.clientMissing) opts.helperClient.reset();
        ApplicationUninstaller uninstaller(opts);
        auto thePlan = plan(uninstaller);

        auto outcome = run(uninstaller, thePlan);

        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, ApplicationUninstallError::Kind::trashFailed);
        EXPECT_EQ(outcome.error().message, c.reason);
        EXPECT_EQ(outcome.error().errorDescription(), "Could not move Acme Editor.app to Trash. " + c.reason);
        EXPECT_TRUE(present(scenario.app));
        expectDataInPlace(thePlan);
    }
}

TEST_F(UninstallExecutionTest, TheEngineTextsFollowTheInterfaceLanguage) {
    // A Japanese user saw the Trash failure and the data-item reason in English.
    UserDefaults defaults;
    // The app language key, in a local UserDefaults installed as the standard defaults, selects
    // the ja.lproj table written below under the resource directory.
    defaults.set(TilioL10n::appLanguageKey, PlistValue(std::string("japanese")));
    UserDefaults::setStandard(&defaults);
    UninstallFixtureFolder::writeFile(fixture.root() / "resources/ja.lproj" / TilioL10n::tableFileName,
                                      "\"Could not move %@ to Trash. %@\" = \"%@ をゴミ箱に移動できませんでした。%@\";\n"
                                      "\"" + helperMissing + "\" = \"ヘルパーをインストールしてください。\";\n"
                                      "\"Could not remove this data item.\" = \"このデータ項目を削除できませんでした。\";\n"
                                      "\"Only applications can be uninstalled.\" = \"アプリのみ\";\n");
    TilioL10n::setResourceDirectory(fixture.root() / "resources");
    // Restore's destructor runs on every exit from the test, a failed ASSERT included, so the
    // global resource directory and standard defaults do not carry into later tests.
    struct Restore {
        ~Restore() {
            TilioL10n::setResourceDirectory({});
            UserDefaults::setStandard(nullptr);
        }
    } restore;

    // Only these three texts are looked up; the other errors stay in English.
    EXPECT_EQ(ApplicationUninstallError::unsupportedItem().errorDescription(), "Only applications can be uninstalled.");
    // With the Trash blocked and the helper reporting not installed, both the Trash-failure format
    // and the helper reason come from the table, joined into one translated description.
    refuseTheTrash();
    helper->installed = false;
    ApplicationUninstaller refused(options());
    auto failed = run(refused, plan(refused));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().errorDescription(),
              "Acme Editor.app をゴミ箱に移動できませんでした。ヘルパーをインストールしてください。");

    // Every direct deletion fails and the helper names none of the items.
    fs::remove(localTrash);
    helper->installed = true;
    auto opts = options();
    // Every direct removal reports EPERM, and the helper refuses each target without naming it, so
    // every failure falls back to the generic data-item text, here translated.
    opts.removeItem = [](const fs::path& item) {
        return FileRemover::Report{true, {{item, "Operation not permitted", EPERM}}};
    };
    ApplicationUninstaller uninstaller(opts);
    auto thePlan = plan(uninstaller);
    for (const auto& target : thePlan.dataTargets) helper->refuseSilently.insert(target.url.string());
    auto outcome = run(uninstaller, thePlan);
    ASSERT_TRUE(outcome) << outcome.error().errorDescription();
    ASSERT_FALSE(outcome->failedDataRemovals.empty());
    for (const auto& failure : outcome->failedDataRemovals)
        EXPECT_EQ(failure.errorDescription, "このデータ項目を削除できませんでした。") << failure.url();
}

// What the local Trash move does once the time limit has passed, and whether
// the helper must step in. The helper never moves what the Trash already took.
enum class LateMove { stopsWhenTold, finishesWithinTheWait, finishesAfterTheWait, stoppedButTheAppLeft };

// The parameter is cast to int and used as the index, so the names must stay in the enum's
// declaration order, one per mode.
std::string lateMoveName(const ::testing::TestParamInfo<LateMove>& info) {
    static const char* const names[] = {"stopsWhenTold", "finishesWithinTheWait", "finishesAfterTheWait",
                                        "stoppedButTheAppLeft"};
    return names[static_cast<int>(info.param)];
}

class UninstallTimeOutTest : public UninstallExecutionTest, public ::testing::WithParamInterface<LateMove> {};

INSTANTIATE_TEST_SUITE_P(LateMoves, UninstallTimeOutTest,
                         ::testing::Values(LateMove::stopsWhenTold, LateMove::finishesWithinTheWait,
                                           LateMove::finishesAfterTheWait, LateMove::stoppedButTheAppLeft),
                         lateMoveName);

TEST_P(UninstallTimeOutTest, TheHelperMovesOnlyWhatIsStillInPlace) {
    const auto mode = GetParam();
    auto opts = options();
    // With a limit of 20 and a stop wait of 5, advancing 19.9 stays under the limit and 0.2 more
    // passes it at 20.1. The extra 5.0 for finishesAfterTheWait reaches 25.1, past 20 + 5.
    opts.trashTimeLimit = 20;
    opts.trashStopWait = 5;
    const fs::path elsewhere = fixture.root() / "moved-by-someone";
    int moverRuns = 0;
    // Replaces the real Trash move and counts its runs; the init-capture copies the home path,
    // while mode, elsewhere and moverRuns are taken by reference.
    opts.moveToTrash = [&, home = fixture.home()](const fs::path& bundle, std::stop_token stop)
        -> Result<std::optional<fs::path>, std::string> {
        ++moverRuns;
        HomeTrash trash(home);
        // Moves the bundle away itself and reports an error, so the app leaves its place without
        // any Trash taking it, and the helper must not be asked to move it.
        if (mode == LateMove::stoppedButTheAppLeft) {
            fs::rename(bundle, elsewhere);
            return std::string("stopped");
        }
        // Only stopsWhenTold hands the stop token to HomeTrash, so only that move can be cut short
        // once stop is requested; the other modes finish whenever they get to run.
        auto moved = mode == LateMove::stopsWhenTold ? trash.moveToTrash(bundle, stop) : trash.moveToTrash(bundle);
        if (!moved) return moved.error().message;
        return std::optional<fs::path>(*moved);
    };
    ApplicationUninstaller uninstaller(opts);
    auto thePlan = plan(uninstaller);

    std::optional<ApplicationUninstaller::UninstallOutcome> outcome;
    // Holding background work keeps the Trash move queued, so the clock can pass the time limit
    // before the mover has run at all.
    scheduler.holdBackgroundWork(true);
    uninstaller.uninstall(thePlan, [&](auto result) { outcome = std::move(result); });
    scheduler.runUntilIdle();
    ASSERT_TRUE(scheduler.runOneBackgroundTask());  // the checks; the Trash move is queued behind them
    scheduler.runUntilIdle();
    scheduler.advance(19.9);
    // Just under the limit, nothing has reached the mover and no outcome exists.
    EXPECT_EQ(moverRuns, 0);
    EXPECT_FALSE(outcome);
    scheduler.advance(0.2);  // the time limit passes while the move has not answered
    if (mode == LateMove::finishesAfterTheWait) scheduler.advance(5.0);
    // Releasing the queue lets the held mover run, once, after the time limit has passed.
    scheduler.holdBackgroundWork(false);
    scheduler.runUntilIdle();

    ASSERT_TRUE(outcome);
    ASSERT_TRUE(*outcome) << outcome->error().errorDescription();
    EXPECT_EQ(moverRuns, 1);
    const auto& result = outcome->value();
    switch (mode) {
        case LateMove::stopsWhenTold:
            // A move that honoured the stop leaves neither the bundle nor its .trashinfo in the
            // home Trash, and the helper moves the bundle instead.
            EXPECT_EQ(helper->moveCalls().size(), 1u);
            EXPECT_EQ(result.trashedAppURL, fixture.root() / "helper-trash/Acme Editor.app");
            EXPECT_FALSE(present(localTrash / "files/Acme Editor.app"));
            EXPECT_FALSE(present(localTrash / "info/Acme Editor.app.trashinfo"));
            break;
        case LateMove::finishesWithinTheWait:
        case LateMove::finishesAfterTheWait:
            EXPECT_TRUE(helper->moveCalls().empty());
            EXPECT_EQ(result.trashedAppURL, localTrash / "files/Acme Editor.app");
            break;
        case LateMove::stoppedButTheAppLeft:
            EXPECT_TRUE(helper->moveCalls().empty());
            // No Trash holds the app, so no trashed URL is reported, yet the uninstall succeeds
            // and all data is still removed.
            EXPECT_EQ(result.trashedAppURL, std::nullopt);
            EXPECT_TRUE(present(elsewhere));
            break;
    }
    EXPECT_FALSE(present(scenario.app));
    EXPECT_EQ(result.removedDataTargets, thePlan.dataTargets);
}

// Narrows the plan to four targets and makes two of them undeletable, to check how resisting items
// are passed on and reported.
class UninstallDataFailureTest : public UninstallExecutionTest {
protected:
    UninstallFixtureUndeletable locks;
    // Four targets of the plan, in plan order; the second and the fourth resist.
    std::vector<ApplicationUninstallTarget> picked;

    ApplicationUninstallPlan lockedPlan(const ApplicationUninstaller& uninstaller) {
        auto full = plan(uninstaller);
        ApplicationUninstallPlan small = full;
        // Indexes 2, 5, 7 and 16 need the fixture scenario's plan to hold at least 17 data
        // targets.
        small.dataTargets = {full.dataTargets[2], full.dataTargets[5], full.dataTargets[7], full.dataTargets[16]};
        picked = small.dataTargets;
        for (int i : {1, 3}) {
            auto url = picked[i].url;
            // A directory target is locked through its state.db file, so removing the folder fails
            // part-way; any other target is locked itself. On a failed lock the plan comes back
            // empty while picked is already filled, which is why callers check both.
            auto lockTarget = fs::is_directory(fs::symlink_status(url)) ? url / "state.db" : url;
            if (!locks.protect(lockTarget)) return {};
        }
        return small;
    }
    // The path string of picked[i], the form in which the helper fixture records calls and keys
    // refusals.
    std::string at(int i) const { return picked[i].url.string(); }
};

TEST_F(UninstallDataFailureTest, FailedItemsGoToTheHelperAndResultsKeepTheirOrder) {
    ApplicationUninstaller uninstaller(options());
    auto thePlan = lockedPlan(uninstaller);
    if (picked.empty() || thePlan.dataTargets.empty()) GTEST_SKIP() << "cannot make entries undeletable here";
    // Releasing the locks when the helper is asked to remove lets its removal of the second item
    // succeed, while the fourth is refused with an explicit message.
    helper->onRemove = [&](const std::vector<std::string>&) { locks.releaseAll(); };
    helper->refuseWithMessage[at(3)] = "The requested data path is outside Tilio's uninstall cleanup scope.";

    auto outcome = run(uninstaller, thePlan);

    ASSERT_TRUE(outcome);
    // Both resisting items go to the helper in a single call, in plan order.
    EXPECT_EQ(helper->removeCalls(), (std::vector<std::vector<std::string>>{{at(1), at(3)}}));
    // Directly removed items come first in plan order, then those the helper removed; the refused
    // item is the only failure and keeps the helper's message.
    EXPECT_EQ(outcome->removedDataTargets, (std::vector<ApplicationUninstallTarget>{picked[0], picked[2], picked[1]}));
    ASSERT_EQ(outcome->failedDataRemovals.size(), 1u);
    EXPECT_EQ(outcome->failedDataRemovals[0].target, picked[3]);
    EXPECT_EQ(outcome->failedDataRemovals[0].errorDescription,
              "The requested data path is outside Tilio's uninstall cleanup scope.");
    EXPECT_FALSE(present(picked[1].url));
}

class UninstallHelperSilenceTest : public UninstallDataFailureTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(HelperInstalled, UninstallHelperSilenceTest, ::testing::Bool());

TEST_P(UninstallHelperSilenceTest, FailedItemsKeepAClearReason) {
    // Installed but naming neither path: the generic text; not installed: the system's own reason.
    const bool helperInstalled = GetParam();
    helper->installed = helperInstalled;
    ApplicationUninstaller uninstaller(options());
    auto thePlan = lockedPlan(uninstaller);
    if (picked.empty() || thePlan.dataTargets.empty()) GTEST_SKIP() << "cannot make entries undeletable here";
    // Both locked items are refused without a message, so neither gets a reason from the helper.
    helper->refuseSilently = {at(1), at(3)};

    auto outcome = run(uninstaller, thePlan);

    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->failedDataRemovals.size(), 2u);
    // Failures are reported in plan order, and both items are still on disk.
    EXPECT_EQ(outcome->failedDataRemovals[0].target, picked[1]);
    EXPECT_EQ(outcome->failedDataRemovals[1].target, picked[3]);
    for (const auto& failure : outcome->failedDataRemovals) {
        if (helperInstalled)
            EXPECT_EQ(failure.errorDescription, "Could not remove this data item.");
        else
            EXPECT_FALSE(failure.errorDescription.empty());
        EXPECT_TRUE(present(failure.url()));
    }
}

TEST_F(UninstallDataFailureTest, RetryRemovesWhatCanNowGoAndKeepsEarlierRemovals) {
    ApplicationUninstaller uninstaller(options());
    auto thePlan = lockedPlan(uninstaller);
    if (picked.empty() || thePlan.dataTargets.empty()) GTEST_SKIP() << "cannot make entries undeletable here";
    helper->installed = false;
    fs::remove_all(picked[2].url);  // the user deleted it before the uninstall ran: in neither list

    // With no helper installed, the two locked items fail and only picked[0] is removed.
    auto first = run(uninstaller, thePlan);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->removedDataTargets, std::vector<ApplicationUninstallTarget>{picked[0]});
    ASSERT_EQ(first->failedDataRemovals.size(), 2u);

    // The user fixed the permissions of one item, and deleted the other meanwhile.
    locks.releaseAll();
    fs::remove_all(picked[3].url);
    std::optional<ApplicationUninstallResult> second;
    // The retry works from the first result. picked[1] can now be removed and joins picked[0] in
    // the removed list, picked[3] has vanished and drops out of both lists, and the trashed URL
    // carries over unchanged.
    uninstaller.retryFailedDataRemovals(*first, [&](auto result) { second = std::move(result); });
    scheduler.runUntilIdle();

    ASSERT_TRUE(second);
    EXPECT_EQ(second->removedDataTargets, (std::vector<ApplicationUninstallTarget>{picked[0], picked[1]}));
    EXPECT_TRUE(second->failedDataRemovals.empty());
    EXPECT_EQ(second->trashedAppURL, first->trashedAppURL);

    std::optional<ApplicationUninstallResult> third;
    uninstaller.retryFailedDataRemovals(*second, [&](auto result) { third = std::move(result); });
    scheduler.runUntilIdle();
    // A result with no failures comes back unchanged from a retry, and the helper is not asked
    // again.
    EXPECT_EQ(third, second);
    EXPECT_EQ(helper->removeCalls().size(), 1u);  // only the first run asked (and found no helper)
}

}  // namespace

// Only a real application bundle is planned or moved: an item whose source
// names any other folder (the Documents folder, the root) or file is refused
// before anything is read or moved.
TEST_F(UninstallExecutionTest, OnlyApplicationBundlesArePlannedOrUninstalled) {
    const fs::path documents = fixture.folder("Documents");
    UninstallFixtureFolder::writeFile(fixture.applications() / "Plain.app", "a file");
    UninstallFixtureFolder::writeFile(fixture.applications() / "Hollow.app/Info.plist");
    UninstallFixtureFolder::writeFile(fixture.applications() / "Tools/Contents/Info.plist");
    const auto real = fixture.makeApplication("Real", "com.acme.real");
    UninstallFixtureFolder::makeLink(fixture.applications() / "Linked.app", real);
    struct Case {
        const char* shape;
        fs::path source;
        bool accepted;
    };
    // A link whose target is a real bundle is accepted. Refused are a file with an .app name, an
    // .app folder whose Info.plist is not under Contents, a Contents folder without the .app name,
    // the Documents folder and the root.
    const std::vector<Case> cases = {
        {"a documents folder", documents, false},
        {"the root folder", "/", false},
        {"a file named like a bundle", fixture.applications() / "Plain.app", false},
        {"a bundle folder without Contents", fixture.applications() / "Hollow.app", false},
        {"a folder with Contents but no .app name", fixture.applications() / "Tools", false},
        {"a link to a bundle", fixture.applications() / "Linked.app", true},
        {"a bundle", real, true},
    };
    ApplicationUninstaller uninstaller(options());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        auto planned = uninstaller.makePlanNow(UninstallFixture::itemFor(c.source, std::string("com.acme.x")));
        EXPECT_EQ(planned.ok(), c.accepted);
        if (!planned) {
            EXPECT_EQ(planned.error().kind, ApplicationUninstallError::Kind::unsupportedItem);
        }
        // A plan made elsewhere is checked again before the move.
        ApplicationUninstallPlan forged;
        forged.bundleIdentifier = "com.acme.x";
        forged.appURL = c.source;
        // Accepted shapes are only planned, never run: running them would move the real bundle
        // that both accepted cases lead to.
        if (c.accepted) continue;
        auto outcome = run(uninstaller, forged);
        ASSERT_FALSE(outcome);
        // Uninstalling a forged plan for a refused shape fails with unsupportedItem and leaves the
        // source in place.
        EXPECT_EQ(outcome.error().kind, ApplicationUninstallError::Kind::unsupportedItem);
        EXPECT_TRUE(present(c.source));
    }
    // The refused runs must not have deleted anything inside the Documents folder.
    EXPECT_TRUE(present(documents / "state.db"));
}
