/*
 * Tests ApplicationDirectoryMonitor by driving its polls through a ManualScheduler, so a poll runs
 * only when a test advances the scheduler by the monitor's poll interval. The fixture builds the
 * monitor over paths inside a temporary folder, with a callback that only counts calls. Each test
 * changes the file system and then compares the calls gained during one poll. The cases cover
 * which changes count, folders that appear, vanish or move away, and teardown, including a
 * callback that destroys the monitor itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/ApplicationDirectoryMonitor.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures;
namespace fs = std::filesystem;

namespace {

class ApplicationDirectoryMonitorTest : public ::testing::Test {
protected:
    // The assignment destroys any earlier monitor, so a test can call this twice to watch new
    // paths; calls keeps counting across both monitors.
    void watch(std::vector<fs::path> folders) {
        monitor = std::make_unique<ApplicationDirectoryMonitor>(std::move(folders), [this] { ++calls; }, scheduler);
    }

    // Lets one poll run and returns how many calls it made.
    int callsAfterPoll() {
        // Returns a difference, not the total: with 3 calls before and one during the poll, the
        // result is 1.
        int before = calls;
        scheduler.advance(ApplicationDirectoryMonitor::pollInterval);
        return calls - before;
    }

    // Counts the entries of /proc/self/fd, which is Linux only; the iterator opens its own
    // descriptor on every call, so comparing two counts still holds.
    static std::size_t openDescriptors() {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }

    TemporaryFolder folder{"tilio-monitor"};
    ManualScheduler scheduler;
    std::unique_ptr<ApplicationDirectoryMonitor> monitor;
    int calls = 0;
};

// The steps share one monitor and run in order, each followed by exactly one poll, so every
// expectation is the number of calls that poll makes; twenty creations in one interval still
// expect 1, so changes between two polls are merged into a single call.
TEST_F(ApplicationDirectoryMonitorTest, ReportsChangesToTheWatchedFoldersOwnEntriesOnly) {
    const auto applications = folder / "Applications";
    const auto user = folder / "home/Applications";
    const auto unwatched = folder / "Elsewhere";
    fs::create_directories(applications / "Games");
    fs::create_directories(user);
    fs::create_directories(unwatched);
    writeFile(applications / "Old.app/Contents/Info.plist", "<plist/>");
    watch({applications, user});

    struct Step {
        const char* what;
        std::function<void()> action;
        int expectedCalls;
    };
    const std::vector<Step> steps = {
        {"nothing happened", [] {}, 0},
        {"a bundle copied in", [&] { writeFile(applications / "New.app/Contents/Info.plist", "<plist/>"); }, 1},
        {"a bundle renamed", [&] { fs::rename(applications / "New.app", applications / "Renamed.app"); }, 1},
        {"a bundle removed from the user's folder",
         [&] {
             // The inner advance runs the poll that sees the creation before callsAfterPoll takes
             // its baseline, so the expected 1 belongs to the removal alone.
             fs::create_directory(user / "Mine.app");
             scheduler.advance(ApplicationDirectoryMonitor::pollInterval);
             fs::remove(user / "Mine.app");
         },
         1},
        {"a bundle moved in from elsewhere",
         [&] {
             // Creating in the unwatched folder gives no call; only the rename into the watched
             // folder is expected to count.
             fs::create_directory(unwatched / "Moved.app");
             fs::rename(unwatched / "Moved.app", applications / "Moved.app");
         },
         1},
        {"a burst of changes", [&] {
             for (int i = 0; i < 20; ++i) fs::create_directory(applications / ("Burst " + std::to_string(i) + ".app"));
         }, 1},
        {"inside a bundle", [&] { writeFile(applications / "Old.app/Contents/Resources/x.strings", "x"); }, 0},
        {"inside a subfolder", [&] { fs::create_directory(applications / "Games/Chess.app"); }, 0},
        {"a file's contents", [&] { writeFile(applications / "Old.app/Contents/Info.plist", "<plist></plist>"); }, 0},
        {"an unwatched folder", [&] { fs::create_directory(unwatched / "Other.app"); }, 0},
    };
    for (const auto& step : steps) {
        step.action();
        EXPECT_EQ(callsAfterPoll(), step.expectedCalls) << step.what;
    }
}

TEST_F(ApplicationDirectoryMonitorTest, AnEmptyListNeverCallsAndSetsNoTimer) {
    // An empty list must leave the scheduler with no pending timer.
    watch({});
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    EXPECT_EQ(callsAfterPoll(), 0);
}

TEST_F(ApplicationDirectoryMonitorTest, AFolderCreatedLaterIsFoundThroughItsNearestParent) {
    const auto target = folder / "home/deeper/Applications";
    watch({target});
    EXPECT_EQ(callsAfterPoll(), 0);

    fs::create_directory(folder / "home");
    writeFile(folder / "home/notes.txt", "unrelated");
    // Neither the missing ancestor appearing nor a file inside it may count as a change of the
    // target.
    EXPECT_EQ(callsAfterPoll(), 0) << "an ancestor appearing is not yet the folder";
    fs::create_directories(target);
    EXPECT_EQ(callsAfterPoll(), 1) << "the folder appearing is a change";
    fs::create_directory(target / "First.app");
    EXPECT_EQ(callsAfterPoll(), 1) << "and it is watched from then on";

    // Created in one go, between two polls, with a bundle already inside.
    const auto other = folder / "other/Applications";
    // Replaces the first monitor with one whose target and parent are both missing; the whole path
    // then appears between two polls.
    watch({other});
    fs::create_directories(other / "Ready.app");
    EXPECT_EQ(callsAfterPoll(), 1);
    fs::create_directory(other / "Second.app");
    EXPECT_EQ(callsAfterPoll(), 1);
}

TEST_F(ApplicationDirectoryMonitorTest, WatchingResumesAfterTheFolderIsDeletedOrMovedAway) {
    const auto applications = folder / "Applications";
    fs::create_directories(applications / "Old.app");
    watch({applications});

    // Deleting the watched folder itself counts as one change.
    fs::remove_all(applications);
    EXPECT_EQ(callsAfterPoll(), 1) << "deletion";
    fs::create_directory(applications);
    EXPECT_EQ(callsAfterPoll(), 1) << "created again";
    fs::create_directory(applications / "Fresh.app");
    EXPECT_EQ(callsAfterPoll(), 1) << "entries of the new folder";

    fs::rename(applications, folder / "Moved Away");
    EXPECT_EQ(callsAfterPoll(), 1) << "move";
    fs::create_directory(folder / "Moved Away/Left Behind.app");
    // The monitor follows the path and not the moved directory, so changes inside the moved folder
    // give no call.
    EXPECT_EQ(callsAfterPoll(), 0) << "the moved folder is no longer the watched one";
    fs::create_directories(applications / "Back.app");
    EXPECT_EQ(callsAfterPoll(), 1) << "a new folder at the path";
    fs::create_directory(applications / "Again.app");
    EXPECT_EQ(callsAfterPoll(), 1);

    // Deleted and created again between two polls still leaves it watched.
    fs::remove_all(applications);
    // Deletion and re-creation within one interval are expected to give one call, and the next
    // step shows the new folder is watched.
    fs::create_directory(applications);
    EXPECT_EQ(callsAfterPoll(), 1);
    fs::create_directory(applications / "Later.app");
    EXPECT_EQ(callsAfterPoll(), 1);
}

TEST_F(ApplicationDirectoryMonitorTest, AfterReleaseNothingArrivesAndTheDescriptorIsClosed) {
    const auto applications = folder / "Applications";
    fs::create_directories(applications);
    const auto descriptors = openDescriptors();
    // One of the two folders is missing, yet only one more descriptor is expected to be open.
    watch({applications, folder / "Missing/Applications"});
    EXPECT_EQ(openDescriptors(), descriptors + 1);
    // This change is still pending when the monitor is released, and no poll may report it
    // afterwards.
    fs::create_directory(applications / "Pending.app");
    monitor.reset();
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(callsAfterPoll(), 0);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(ApplicationDirectoryMonitorTest, TheCallbackMayReleaseTheMonitor) {
    const auto applications = folder / "Applications";
    fs::create_directories(applications);
    // The callback runs during a poll and destroys the monitor; one call, an empty pointer and no
    // pending timer are expected afterwards.
    monitor = std::make_unique<ApplicationDirectoryMonitor>(
        std::vector<fs::path>{applications}, [this] { ++calls, monitor.reset(); }, scheduler);
    fs::create_directory(applications / "Bye.app");
    EXPECT_EQ(callsAfterPoll(), 1);
    EXPECT_FALSE(monitor);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

}  // namespace
