/*
 * Checks the update controller from feed parsing up to the notifications and alerts that a check
 * produces. Each fixture builds the controller on its own manual scheduler, notification center
 * and alert recorder. Queued checks therefore run only when a test calls runUntilIdle, and every
 * alert is kept as text instead of shown. Observers record notification names in arrival order,
 * and feed files are rewritten between steps so one controller can meet several feeds.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Platform/AlertPresenter.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Support/TilioL10n.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

// Implements the alert presenter by keeping each alert's message text in order and answering 0 to
// every alert, so tests compare what a check said without any window.
struct RecordingAlerts : AlertPresenter {
    std::vector<std::string> messages;
    int runModal(const Alert& alert) override {
        messages.push_back(alert.messageText);
        return 0;
    }
};

// Members are initialised in declaration order, so folder exists before feed is built from it.
// Scheduler, center and alerts also exist before the constructor hands their addresses to the
// controller, and updater, declared last, is destroyed first.
struct UpdaterFixture {
    ManualScheduler scheduler;
    NotificationCenter center;
    RecordingAlerts alerts;
    fixtures::TemporaryFolder folder{"tilio-updater"};
    std::filesystem::path feed = folder / "feed.json";
    std::vector<std::string> posted;
    ObserverToken availability, hide;
    std::unique_ptr<TilioUpdaterController> updater;

    // Without a feed the updater has no update source at all.
    explicit UpdaterFixture(bool withFeed = true) {
        // The current version 1.0.0 is the baseline every feed item must beat; false for withFeed
        // passes an empty path instead of the feed file.
        updater = std::make_unique<TilioUpdaterController>(TilioUpdaterController::Configuration{
            .feed = withFeed ? feed : std::filesystem::path(), .currentVersion = "1.0.0", .scheduler = &scheduler,
            .notifications = &center, .alerts = &alerts});
        auto record = [this](const Notification& n) { posted.push_back(n.name); };
        availability = center.addObserver(TilioUpdaterController::updateAvailabilityDidChangeNotification, nullptr, record);
        hide = center.addObserver(TilioUpdaterController::hideLaunchPanelForUpdateCheckNotification, nullptr, record);
    }
    // The temporary stream truncates the file and closes at the end of the statement, so the next
    // read sees exactly this text.
    void writeFeed(const std::string& json) { std::ofstream(feed) << json; }
};

constexpr const char* kAvailability = "TilioUpdaterAvailabilityDidChange";
constexpr const char* kHidePanel = "TilioHideLaunchPanelForUpdateCheck";

}  // namespace

// Traced against current 1.0.0: 1.10.0 beats 1.2.0 because parts compare as numbers, not text.
// 1.0.0 and 0.9 are not newer, so nothing is found. An item without a version and the non-object 3
// are passed over. A displayVersion that is not a string (13 or null) falls back to the version.
// 18446744073709551617, two past the largest 64-bit unsigned value, must still rank above 3. A
// missing items array and text that is not JSON both fail.
TEST(UpdaterController, ReadsTheNewestNewerItemOfTheFeed) {
    fixtures::TemporaryFolder folder{"tilio-feed"};
    struct Case {
        std::string json;
        std::optional<std::string> found;  // display version; "error" for a failure
    };
    const std::vector<Case> cases = {
        {R"({"items":[{"version":"1.2.0","displayVersion":"1.2"},{"version":"1.10.0","displayVersion":"1.10"}]})", "1.10"},
        {R"({"items":[{"version":"1.0.0"},{"version":"0.9"}]})", std::nullopt},
        {R"({"items":[{"version":"1.0.1"}]})", "1.0.1"},
        {R"({"items":[{"displayVersion":"9"}, 3, {"version":"2"}]})", "2"},
        {R"({"items":[{"version":"1.3","displayVersion":13}]})", "1.3"},
        {R"({"items":[{"version":"1.3","displayVersion":null}]})", "1.3"},
        {R"({"items":[{"version":"3"},{"version":"18446744073709551617"}]})", "18446744073709551617"},
        {R"({"items":[]})", std::nullopt},
        {R"({"entries":[]})", "error"},
        {"not json", "error"},
    };
    for (const auto& c : cases) {
        std::ofstream(folder / "feed.json") << c.json;
        auto result = TilioUpdaterController::readFeed(folder / "feed.json", "1.0.0");
        if (c.found == "error") {
            EXPECT_FALSE(result.ok()) << c.json;
            continue;
        }
        ASSERT_TRUE(result.ok()) << c.json;
        // A found item is reduced to its display text, so one comparison covers both "found this
        // version" and "found nothing".
        EXPECT_EQ(result.value() ? std::optional(result.value()->displayVersionString) : std::nullopt, c.found)
            << c.json;
    }
    EXPECT_FALSE(TilioUpdaterController::readFeed(folder / "absent.json", "1.0.0").ok())
        << "a feed named but not there was not checked";
}

// Finding posts every time, even for the same update, while not finding posts only when a recorded
// update is really cleared. The first call has nothing to clear, the two finds post twice, and the
// final clear makes the third post.
TEST(UpdaterController, AvailabilityIsAnnouncedOnEveryFindAndOnlyOnRealClears) {
    UpdaterFixture f;
    f.updater->updaterDidNotFindUpdate("nothing");
    EXPECT_TRUE(f.posted.empty()) << "nothing recorded, nothing to clear";
    f.updater->updaterDidFindValidUpdate({"1.1", "110"});
    f.updater->updaterDidFindValidUpdate({"1.1", "110"});
    EXPECT_EQ(f.posted, (std::vector<std::string>{kAvailability, kAvailability})) << "the same update found twice";
    EXPECT_EQ(f.updater->availableVersion(), "1.1");
    EXPECT_EQ(f.updater->availableBuild(), "110");
    f.updater->updaterDidNotFindUpdate("gone");
    EXPECT_FALSE(f.updater->availableVersion());
    EXPECT_FALSE(f.updater->availableBuild());
    EXPECT_EQ(f.posted.size(), 3u);
}

TEST(UpdaterController, StartingChecksSilentlyAndAUserCheckShowsItsOutcome) {
    UpdaterFixture f;
    f.writeFeed(R"({"items":[{"version":"1.1.0","displayVersion":"1.1"}]})");
    // No standard controller exists until the accessor below is first called. That call returns
    // one already started, whose start-up check waits in the scheduler.
    EXPECT_FALSE(f.updater->hasStandardUpdaterController());
    EXPECT_TRUE(f.updater->standardUpdaterController().isStarted());
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.updater->availableVersion(), "1.1");
    EXPECT_TRUE(f.alerts.messages.empty()) << "the start-up check shows no window";

    f.writeFeed(R"({"items":[]})");
    f.updater->standardUpdaterController().checkForUpdates();
    f.scheduler.runUntilIdle();
    EXPECT_FALSE(f.updater->availableVersion());
    EXPECT_EQ(f.alerts.messages, std::vector<std::string>{"You're up to date!"});
}

// With no feed nothing was checked: a check the user asked for says no update source is set,
// not that the program is up to date, and forgets an update recorded before.
TEST(UpdaterController, WithoutAFeedACheckSaysNoUpdateSourceIsSet) {
    UpdaterFixture f(false);
    (void)f.updater->standardUpdaterController();
    f.scheduler.runUntilIdle();
    EXPECT_TRUE(f.alerts.messages.empty()) << "the start-up check shows no window";

    f.updater->updaterDidFindValidUpdate({"1.1", "1.1.0"});
    f.updater->standardUpdaterController().checkForUpdates();
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.alerts.messages, std::vector<std::string>{"No update source is set."});
    EXPECT_FALSE(f.updater->availableVersion());

    // Unlike an empty path, a named feed that is absent reaches the read and fails, which the user
    // sees as an update error rather than a missing source.
    UpdaterFixture named;  // a feed named but never written
    named.updater->standardUpdaterController().checkForUpdates();
    named.scheduler.runUntilIdle();
    EXPECT_EQ(named.alerts.messages, std::vector<std::string>{"Update Error"});
}

// The program's own feed: the one TILIO_UPDATE_FEED names, else the one shipped among its
// resources, else none, and then no update source.
TEST(UpdaterController, TheStandardFeedIsTheNamedOneOrTheShippedOneOrNone) {
    fixtures::TemporaryFolder resources{"tilio-updater-resources"};
    const auto shipped = resources / "UpdateFeed.json";
    // An empty variable counts as nothing named, a named path wins over a shipped one, and a file
    // URL yields its plain path.
    struct Case {
        const char* what;
        std::optional<std::string> variable;
        bool shipsAFeed;
        std::filesystem::path feed;
    } const cases[] = {
        {"nothing named, nothing shipped", std::nullopt, false, {}},
        {"named empty, nothing shipped", "", false, {}},
        {"nothing named, a feed shipped", std::nullopt, true, shipped},
        {"named and shipped", "/srv/feed.json", true, "/srv/feed.json"},
        {"named as a file URL", "file:///srv/feed.json", false, "/srv/feed.json"},
    };
    // The resource directory is global state. It is cleared after the loop, and because the loop
    // uses only EXPECT, that reset is always reached.
    TilioL10n::setResourceDirectory(resources.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::ScopedEnvironment environment;
        if (c.variable) environment.set(TilioUpdaterController::feedEnvironmentVariable, *c.variable);
        else environment.unset(TilioUpdaterController::feedEnvironmentVariable);
        std::filesystem::remove(shipped);
        if (c.shipsAFeed) std::ofstream(shipped) << R"({"items":[]})";
        EXPECT_EQ(TilioUpdaterController::Configuration::standard().feed, c.feed);
    }
    TilioL10n::setResourceDirectory({});
}

// A check with clearing posts the availability change, then the hide-panel notification, then
// calls the settings window hider, all before the check itself runs. The queued check later finds
// 1.1 again. Without clearing, only the hide is posted.
TEST(UpdaterController, SettingsCheckClearsHidesThePanelAndTheSettingsWindowThenChecks) {
    UpdaterFixture f;
    f.writeFeed(R"({"items":[{"version":"1.1.0","displayVersion":"1.1"}]})");
    f.updater->updaterDidFindValidUpdate({"1.1", "1.1.0"});
    f.posted.clear();
    std::vector<std::string> order;
    // The hider copies posted at the moment it is called, so order shows which notifications came
    // before the settings window was hidden.
    f.updater->setSettingsWindowHider([&] {
        order = f.posted;
        order.push_back("settings hidden");
    });
    f.updater->checkForUpdates(true);
    EXPECT_EQ(order, (std::vector<std::string>{kAvailability, kHidePanel, "settings hidden"}));
    EXPECT_FALSE(f.updater->availableVersion()) << "the old version disappears at once";
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.updater->availableVersion(), "1.1") << "and returns when the check finds it";

    f.posted.clear();
    f.updater->checkForUpdates(false);
    EXPECT_EQ(f.posted, std::vector<std::string>{kHidePanel}) << "without clearing, the record stays";
}
